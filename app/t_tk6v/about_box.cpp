/*
 * Shows the driver revision, the program version and one line about the math library on the about
 * panel. fillAboutPanel queries the revision through the shared mezSession and then calls
 * showLibraryLine, which searches the current directory for the library and turns the verdict of
 * its embedded checksum into a popup, a text line or nothing.
 */
#include "app/t_tk6v/about_box.h"

#include <cstdint>
#include <cstdio>

#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "integrity/QvantCRC32.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

// Results of the embedded checksum check.
constexpr std::int32_t kChecksumMatches = 0;
constexpr std::int32_t kChecksumDiffers = 1;

constexpr std::size_t kVersionSize = 32;
constexpr std::size_t kDateSize = 11;

const char* const kWarningTitle = "ВНИМАНИЕ!"_cp1251;
const char* const kChecksumWarning = "Некорректная контрольная сумма\nфайла libvortk6v_math.so!"_cp1251;
const char* const kLibraryLineFmt = "libvortk6v_math.so, версия:%s, дата:%s, CRC32=%08X"_cp1251;

void showLibraryLine() {
    char directory[MAX_PATHNAME_LEN] = {};
    GetDir(directory);
    char path[QVANT_PATH_SIZE] = {};
    PathSearch* search = FirstPathFname(directory, kMathLibraryFile, path);
    if (search == nullptr)
        return;
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    std::uint32_t fileCrc = 0;
    const std::int32_t verdict = CheckFileInternalCRC32(path, &stored, &computed, &fileCrc);
    if (verdict == kChecksumDiffers)
        MessagePopup(kWarningTitle, kChecksumWarning);
    // Any other verdict leaves CERT_MSG as it was. A mismatch still gets its line after the popup,
    // so the file's version, date and CRC32 can be read there.
    if (verdict == kChecksumMatches || verdict == kChecksumDiffers) {
        char version[kVersionSize] = {};
        char date[kDateSize] = {};
        GetFInfo(path, version, date, nullptr, nullptr);
        char line[MAX_TEXT_LEN + 1] = {};
        std::snprintf(line, sizeof line, kLibraryLineFmt, version, date, static_cast<unsigned>(fileCrc));
        SetCtrlVal(panels.about, ABOUT_CERT_MSG, line);
    }
    // The search opened by FirstPathFname must be closed on each way out once it is non-null, so a
    // new early return above would have to close it too.
    ClosePathFName(search);
}

} // namespace

void fillAboutPanel() {
    char driverRevision[VORTK6V_TEXT_SIZE] = {};
    char instrumentRevision[VORTK6V_TEXT_SIZE] = {};
    vortk6v_revision_query(mezSession, driverRevision, instrumentRevision);
    SetCtrlVal(panels.about, ABOUT_DRVR_VERSION, driverRevision);
    SetCtrlVal(panels.about, ABOUT_SOFT_VERSION, kProgramVersion);
    showLibraryLine();
}
