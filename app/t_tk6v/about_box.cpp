/*
 * Fills the about panel with the driver's revision, the program's version and the result of the
 * math library check.
 */
#include "app/t_tk6v/about_box.h"

#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

const char* const kWarningTitle = "ВНИМАНИЕ!"_cp1251;
const char* const kChecksumWarning = "Некорректная контрольная сумма\nфайла libvortk6v_math.so!"_cp1251;

// The popup comes first, and the line is written whether or not the checksum differs.
void showLibraryLine() {
    const MathLibraryCheck check = checkProgramMathLibrary();
    if (check.checksumDiffers)
        MessagePopup(kWarningTitle, kChecksumWarning);
    SetCtrlVal(panels.about, ABOUT_CERT_MSG, check.line.c_str());
}

} // namespace

void fillAboutPanel() {
    // Zeroed so that the field shows empty text if the query writes nothing.
    char driverRevision[VORTK6V_TEXT_SIZE] = {};
    char instrumentRevision[VORTK6V_TEXT_SIZE] = {};
    vortk6v_revision_query(mezSession, driverRevision, instrumentRevision);
    SetCtrlVal(panels.about, ABOUT_DRVR_VERSION, driverRevision);
    SetCtrlVal(panels.about, ABOUT_SOFT_VERSION, kProgramVersion);
    showLibraryLine();
}
