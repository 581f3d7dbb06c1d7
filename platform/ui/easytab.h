/* The tab control: a canvas of a panel becomes a row of tabs whose pages are
 * child panels, each tab labelled with its panel's title. */
#ifndef TK6V_PLATFORM_UI_EASYTAB_H
#define TK6V_PLATFORM_UI_EASYTAB_H

#include "platform/ui/ui.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the canvas control canvasCtrl of panel by a tab control of the
 * same place and size; returns the tab control's id (the canvas's own id),
 * or a negative UIE code. */
int EasyTab_ConvertFromCanvas(int panel, int canvasCtrl);

/* Loads pages from the named resource into the tab control: after
 * row (only 0, the one row of tabs, is offered) and resourceName come pairs
 * (int panelId, int* handle), ended by a panelId of 0. Each handle receives
 * the page's panel handle. Returns 0, or the first negative code; pages
 * loaded before a failure stay. */
int EasyTab_LoadPanels(int panel, int tabCtrl, int row, const char* resourceName, ...);

/* Adds panels already loaded (top-level, not shown) as further pages: after
 * row come panel handles, ended by 0. */
int EasyTab_AddPanels(int panel, int tabCtrl, int row, ...);

/* The page shown: the panel handle of the active page. */
int EasyTab_GetActivePanel(int panel, int tabCtrl, int* page);
int EasyTab_SetActivePanel(int panel, int tabCtrl, int page);

#ifdef __cplusplus
}
#endif

#endif
