#pragma once
// The certificate of one session: an A4 PDF in Russian, drawn with Qt's PDF
// writer and painter in an embedded DejaVu font. Needs a QGuiApplication.

#include <string>

#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

// True when the file is written; else error says why.
bool writeCertificate(const SessionView& view, const std::string& file, std::string& error);

} // namespace tk6v::recordstool
