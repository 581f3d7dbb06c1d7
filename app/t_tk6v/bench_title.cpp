/*
 * Builds the main panel's title from the given text and appends the bench mark when either
 * backend, VISA or carrier library, uses the simulation.
 */
#include "app/t_tk6v/bench_title.h"

#include <string>

#include "app/t_tk6v/state.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/visa/visa_backend.h"
#include "platform/vortuna/vortuna_backend.h"

using namespace tk6v::literals;

void setMainTitle(const char* text) {
    const bool simulated = tk6v::visa::backend().usesSimulated() || tk6v::vortuna::backend().usesSimulated();
    const std::string title = std::string(text) + (simulated ? " — симулированный стенд"_cp1251 : "");
    SetPanelAttribute(panels.mp, ATTR_TITLE, title.c_str());
}
