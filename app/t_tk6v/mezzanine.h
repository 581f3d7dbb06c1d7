#pragma once
// Opening the chosen carrier and a driver session on one of its slots that
// holds the module. At most one driver session is open at a time.

#include "visa.h"

// Opens the carrier chosen at start-up, lists its slots holding the module in
// MEZ_NUM of MP and opens the lowest of them.
void SelMez();

// Reads the mezzanine type code of slots 1 to 4 into codes (0: empty). Returns
// 0, or the first negative status of the carrier library; the slots from the
// failing one on keep their previous codes.
ViStatus defMezonin(ViSession session, int codes[4]);

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
// MEZ_NUM and MEZ_SELECT of MP: closes the open session, then opens the slot
// shown in MEZ_NUM and shows what it found.
int selMezonin(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
