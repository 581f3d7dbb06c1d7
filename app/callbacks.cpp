/*
 * Joins the control and panel callback lists of the resource into one constant array that pairs a
 * name with a function pointer, then hands it to the panel run time.
 */
#include "app/callbacks.h"

#include <iterator>

#include "app/chklog/chklog.h"
#include "app/t_tk6v/calibration_panel.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/mezzanine.h"
#include "app/t_tk6v/selftest_panel.h"
#include "app/t_tk6v/verification_panel.h"
#include "resources/t_tk6v.h"

// Built from the names the resource binds, so a callback the program lacks
// does not link.
#define TK6V_CTRL_BINDING(name) {#name, name, nullptr},
// Control and panel callbacks differ in signature, so each kind has its own member and the other
// stays null.
#define TK6V_PANEL_BINDING(name) {#name, nullptr, name},
const CallbackBinding kCallbacks[] = {T_TK6V_CTRL_CALLBACKS(TK6V_CTRL_BINDING)
                                          T_TK6V_PANEL_CALLBACKS(TK6V_PANEL_BINDING)};
#undef TK6V_CTRL_BINDING
#undef TK6V_PANEL_BINDING
const int kCallbackCount = static_cast<int>(std::size(kCallbacks));

int registerProgramCallbacks() {
    return RegisterCallbacks(kCallbacks, kCallbackCount);
}
