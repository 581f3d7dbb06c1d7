/*
 * Holds the single copy of the state that the callbacks and checks share, and a reset that repeats
 * the initial values by hand, so a variable added here needs its line in resetAppState too.
 */
#include "app/t_tk6v/state.h"

#include <algorithm>
#include <iterator>

AppPanels panels;
ViSession baseSession = VI_NULL;
ViSession mezSession = VI_NULL;
int mezonin[kCarrierSlots] = {};
double msgTime = 0.0;
std::int16_t exitRequest = 0;
std::int16_t quitFlag = 0;
char logFileName[kLogFileNameSize] = {};
char protTitle[kTitleSize] = {};
char mezTitle[kTitleSize] = {};
std::uint16_t crateLA = 0;
std::uint16_t slotNum = 0;
double inputU = 0.0;
double permErrCh[kChannels] = {};
int testType = 1;
int vpConfirmed = 0;
bool pointMeasured = false;

void resetAppState() {
    panels = AppPanels{};
    baseSession = VI_NULL;
    mezSession = VI_NULL;
    std::fill(std::begin(mezonin), std::end(mezonin), 0);
    msgTime = 0.0;
    exitRequest = 0;
    quitFlag = 0;
    // Emptying the first character is enough: openProtocolIfClosed tests that one to decide
    // whether a protocol must be set up.
    logFileName[0] = '\0';
    protTitle[0] = '\0';
    mezTitle[0] = '\0';
    crateLA = 0;
    slotNum = 0;
    inputU = 0.0;
    std::fill(std::begin(permErrCh), std::end(permErrCh), 0.0);
    testType = 1;
    vpConfirmed = 0;
    pointMeasured = false;
}
