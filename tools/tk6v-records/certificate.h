#pragma once
// The certificate of one session: an A4 PDF in Russian, drawn with Qt's PDF
// writer and painter in an embedded DejaVu font. Needs a QGuiApplication.

#include <string>

#include "tools/tk6v-records/certificate_content.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

// True when the file is written, with the SHA-256 of its bytes in sha256 when
// given (64 hexadecimal digits); else error says why.
bool writeCertificate(const SessionView& view, const CertificateFacts& facts, const std::string& file,
                      std::string& error, std::string* sha256 = nullptr);

} // namespace tk6v::recordstool
