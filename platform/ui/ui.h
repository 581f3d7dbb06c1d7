/* The panel run time: panels loaded from a resource, controls addressed by
 * (panel handle, control id), callbacks, popups and event processing, over
 * Qt Widgets. Every text crossing this interface is Windows-1251 and ends
 * with a zero byte; conversion to Unicode happens inside, at the Qt boundary.
 *
 * Functions return 0 (or a handle, id or count) on success and one of the
 * negative UIE codes below on failure. Nothing throws.
 *
 * Life of a program:
 *   InitPanelRunTime(argc, argv);                 once, before anything else
 *   RegisterCallbacks(table, n);                  names the resource binds to
 *   RegisterPanelResource("t_tk6v.uir", ...);     the embedded resource text
 *   panel = LoadPanel(0, "t_tk6v.uir", MP);       negative on failure
 *   DisplayPanel(panel);
 *   while (!quit) ProcessSystemEvents();          waits for events, no spinning
 *   DiscardPanel(panel);
 *
 * All calls come from the one thread that called InitPanelRunTime. */
#ifndef TK6V_PLATFORM_UI_H
#define TK6V_PLATFORM_UI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- errors ------------------------------------------------------------ */
#define UIENoError 0
#define UIENotInitialized (-1)     /* InitPanelRunTime not called or failed */
#define UIEBadPanelHandle (-2)     /* no panel with this handle */
#define UIEBadControlId (-3)       /* no control with this id on the panel */
#define UIEResourceNotFound (-4)   /* no resource registered under this name */
#define UIEPanelNotFound (-5)      /* the resource has no panel with this id */
#define UIEBadResource (-6)        /* the resource text is not a valid panel resource */
#define UIECallbackNotFound (-7)   /* the resource names a callback nobody registered */
#define UIEBadAttribute (-8)       /* attribute unknown or not valid for this control */
#define UIEBadAttributeValue (-9)  /* attribute value out of its domain */
#define UIEValueOutOfRange (-10)   /* value outside the control's range or data type */
#define UIEIndexOutOfRange (-11)   /* item, line, row or column index outside the control */
#define UIEItemNotFound (-12)      /* no ring or list item with this value; empty list */
#define UIEWrongControlKind (-13)  /* operation not offered by this kind of control */
#define UIEBadText (-14)           /* text not representable (Windows-1251 or length) */
#define UIEBadArgument (-15)       /* null pointer, NaN, negative time and the like */
#define UIEPopupNotInstalled (-16) /* RemovePopup with no popup up */

/* ---- events: the event argument of a callback ---------------------------- */
#define EVENT_NONE 0
#define EVENT_COMMIT 1            /* button pressed, value entered, item chosen */
#define EVENT_VAL_CHANGED 2       /* the operator changed a value (before its commit) */
#define EVENT_LEFT_DOUBLE_CLICK 3 /* list item double-clicked (a commit follows) */
#define EVENT_CLOSE 4             /* panel callback: the operator closed the window */
#define EVENT_PANEL_SIZE 5        /* panel callback: the operator resized the window */
#define EVENT_DISCARD 6           /* control and panel callbacks: the panel is being discarded */

/* Table cell commits carry the cell in eventData1 (row) and eventData2 (column). */

/* ---- data types of values ------------------------------------------------ */
#define VAL_CHAR 1
#define VAL_INTEGER 2
#define VAL_SHORT_INTEGER 3
#define VAL_FLOAT 4
#define VAL_DOUBLE 5
#define VAL_STRING 6
#define VAL_UNSIGNED_SHORT_INTEGER 7
#define VAL_UNSIGNED_INTEGER 8
#define VAL_UNSIGNED_CHAR 9

/* ---- numeric display formats (ATTR_FORMAT) ------------------------------- */
#define VAL_FLOATING_PT_FORMAT 1 /* 12.50 */
#define VAL_SCIENTIFIC_FORMAT 2  /* 1.2500E+1; zero shows 0.0000E+0 */
#define VAL_ENGINEERING_FORMAT 3 /* exponent a multiple of 3: 200.E-6 */
#define VAL_DECIMAL_FORMAT 4     /* integers */

/* ---- control kinds (ATTR_CTRL_STYLE, NewCtrl) ----------------------------- */
#define CTRL_SQUARE_COMMAND_BUTTON 1
#define CTRL_NUMERIC 2
#define CTRL_STRING 3
#define CTRL_TEXT_MSG 4
#define CTRL_TEXT_BOX 5
#define CTRL_RING 6
#define CTRL_BINARY_SWITCH 7
#define CTRL_TABLE 8
#define CTRL_PICTURE 9
#define CTRL_RAISED_BOX 10 /* decoration */
#define CTRL_CANVAS 11
#define CTRL_LIST 12
#define CTRL_TAB 13          /* made by EasyTab_ConvertFromCanvas */
#define CTRL_PROGRESS_BAR 14 /* NewCtrl only: an indicator of 0 to 100 per cent */

/* ---- control modes (ATTR_CTRL_MODE) -------------------------------------- */
#define VAL_INDICATOR 1 /* only the program writes it */
#define VAL_HOT 2       /* the operator can change it */

/* ---- colours: 0xRRGGBB --------------------------------------------------- */
#define VAL_RED 0xFF0000
#define VAL_YELLOW 0xFFFF00
#define VAL_WHITE 0xFFFFFF
#define VAL_BLACK 0x000000
#define VAL_LT_GRAY 0xC0C0C0

/* NewPanel top or left: centre the panel on the screen. */
#define VAL_AUTO_CENTER (-32768)

/* ---- attributes ----------------------------------------------------------
 * Value types: int unless noted. Set*Attribute takes the value itself,
 * Get*Attribute a pointer to it. Strings are Windows-1251: titles and labels
 * hold at most MAX_TEXT_LEN bytes, so a buffer of MAX_TEXT_LEN + 1 always
 * suffices for getting them. */
#define ATTR_VISIBLE 1       /* panels and controls */
#define ATTR_DIMMED 2        /* controls: greyed out, no input */
#define ATTR_TEXT_COLOR 3    /* controls */
#define ATTR_TEXT_BGCOLOR 4  /* controls */
#define ATTR_LABEL_TEXT 5    /* controls, string */
#define ATTR_LABEL_VISIBLE 6 /* controls */
#define ATTR_TOP 7           /* panels and controls, pixels */
#define ATTR_LEFT 8
#define ATTR_WIDTH 9
#define ATTR_HEIGHT 10
#define ATTR_TITLE 11                     /* panels, string */
#define ATTR_BACKCOLOR 12                 /* panels */
#define ATTR_CONSTANT_NAME 13             /* panels and controls, string */
#define ATTR_CALLBACK_FUNCTION_POINTER 14 /* CtrlCallbackPtr or PanelCallbackPtr */
#define ATTR_CALLBACK_DATA 15             /* void* handed to the callback */
#define ATTR_CALLBACK_NAME 16             /* get only, string; empty when none */
#define ATTR_CLOSE_CTRL 17                /* panels: control committed when the window is closed; 0 none */
#define ATTR_SIZABLE 18                   /* panels: the operator may resize */
#define ATTR_CTRL_MODE 19                 /* VAL_INDICATOR or VAL_HOT */
#define ATTR_CTRL_STYLE 20                /* get only: CTRL_* kind */
#define ATTR_DATA_TYPE 21                 /* get only: VAL_* data type */
#define ATTR_MIN_VALUE 22                 /* numerics, double */
#define ATTR_MAX_VALUE 23                 /* numerics, double */
#define ATTR_INCR_VALUE 24                /* numerics, double */
#define ATTR_FORMAT 25                    /* numerics: VAL_*_FORMAT */
#define ATTR_PRECISION 26                 /* numerics: decimals shown */
#define ATTR_MAX_ENTRY_LENGTH 27          /* strings: bytes kept, 1 to MAX_TEXT_LEN; 255 unless the resource says */
#define ATTR_STRING_TEXT_LENGTH 28        /* get only: bytes of the current text */
#define ATTR_CMD_BUTTON_COLOR 29          /* command buttons */
#define ATTR_FIRST_VISIBLE_ROW 30         /* tables, 1-based */
#define ATTR_NUM_ROWS 31                  /* tables, get only */
#define ATTR_NUM_COLUMNS 32               /* tables, get only */
#define ATTR_FIRST_VISIBLE_LINE 33        /* text boxes, 0-based */
#define ATTR_VISIBLE_LINES 34             /* text boxes, get only: lines the box shows */
#define ATTR_TOTAL_LINES 35               /* text boxes, get only */

#define MAX_TEXT_LEN 511     /* longest title, label, item label or string value, in bytes */
#define MAX_PATHNAME_LEN 260 /* path buffers, terminator included */

/* ---- callbacks ----------------------------------------------------------- */
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void* callbackData, int eventData1, int eventData2);

/* One name the resource may bind to: exactly one of ctrl and panel is set. */
typedef struct {
    const char* name;
    CtrlCallbackPtr ctrl;
    PanelCallbackPtr panel;
} CallbackBinding;

/* ---- run time ------------------------------------------------------------ */
/* Creates the application object (once; later calls return 0 again). argc and
 * argv must outlive the run time. UIENotInitialized when no window system can
 * be had: none named (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY or -platform),
 * an X server or a Wayland compositor that does not answer. A platform Qt
 * cannot start after all ends the process with one line on standard error
 * and exit code 255, never Qt's abort. */
int InitPanelRunTime(int argc, char** argv);
/* Why the last InitPanelRunTime failed, one line; empty after a success. */
const char* PanelRunTimeStartFailure(void);
/* Discards every panel and releases the application object. */
void ClosePanelRunTime(void);

/* Replaces the table of callbacks that resources bind to by name. The table
 * is copied. A name given twice is UIEBadArgument. */
int RegisterCallbacks(const CallbackBinding* table, int count);
/* Makes a panel resource text (UTF-8, the format of resources/t_tk6v.uir)
 * loadable under name. It is read at once; when it is not a valid resource,
 * LoadPanel of that name returns UIEBadResource. Registering a name again
 * replaces it. */
int RegisterPanelResource(const char* name, const char* text, size_t length);

/* ---- panels -------------------------------------------------------------- */
/* Loads panel panelId of the named resource. parent 0 makes a top-level
 * window, otherwise a child inside parent. Returns the new handle (> 0), or
 * UIEResourceNotFound, UIEPanelNotFound, UIEBadResource, or
 * UIECallbackNotFound when the panel names a callback not registered. Each
 * call makes a new instance with its own handle. Not shown yet. */
int LoadPanel(int parent, const char* resourceName, int panelId);
/* A panel made in code; top or left may be VAL_AUTO_CENTER. */
int NewPanel(int parent, const char* title, int top, int left, int height, int width);
int DisplayPanel(int panel);
int HidePanel(int panel);
/* Sends EVENT_DISCARD to the panel's callbacks and destroys it; the handle is
 * invalid at once. Safe from inside a callback of the same panel. */
int DiscardPanel(int panel);

/* Shows panel as a modal popup above every other panel; returns at once.
 * Popups stack: only the topmost one takes input. */
int InstallPopup(int panel);
/* Hides the topmost popup, or every popup when removeAll is non-zero. */
int RemovePopup(int removeAll);

/* The panel that takes the operator's input: the topmost popup, else the last
 * top-level panel shown or activated; 0 when none is visible. */
int GetActivePanel(void);
int SetActivePanel(int panel);
int SetActiveCtrl(int panel, int control);
int GetActiveCtrl(int panel);

int SetPanelAttribute(int panel, int attribute, ...);
int GetPanelAttribute(int panel, int attribute, void* value);

/* Restores the initial value of every control of the panel (values only:
 * visibility, colours and items stay). */
int DefaultPanel(int panel);

/* ---- controls ------------------------------------------------------------ */
/* Adds a control made in code; returns its id. */
int NewCtrl(int panel, int style, const char* label, int top, int left);

/* The value argument follows the control's data type: int for the char,
 * short and int types (promoted), unsigned int for VAL_UNSIGNED_INTEGER,
 * double for VAL_FLOAT and VAL_DOUBLE, const char* for strings, text
 * messages and text boxes. Setting from the program fires no callback.
 * Numerics refuse values outside their range (UIEValueOutOfRange); rings,
 * lists and switches refuse values none of their items has (UIEItemNotFound);
 * strings are cut to ATTR_MAX_ENTRY_LENGTH. On a text box the text is appended. */
int SetCtrlVal(int panel, int control, ...);
/* Writes the value in the control's exact data type (uint16_t for
 * VAL_UNSIGNED_SHORT_INTEGER, int32_t for VAL_INTEGER, float for VAL_FLOAT
 * and so on); a string control writes at most ATTR_MAX_ENTRY_LENGTH + 1
 * bytes, a text message MAX_TEXT_LEN + 1. An empty ring or list is
 * UIEItemNotFound. A text box is UIEWrongControlKind: read its lines. */
int GetCtrlVal(int panel, int control, void* value);
int DefaultCtrl(int panel, int control);

int SetCtrlAttribute(int panel, int control, int attribute, ...);
int GetCtrlAttribute(int panel, int control, int attribute, void* value);

/* ---- rings and lists ----------------------------------------------------- */
/* index -1 appends; the value argument follows the control's data type. */
int InsertListItem(int panel, int control, int index, const char* label, ...);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);
/* Index of the shown (ring) or current (list) item; -1 when empty. */
int GetCtrlIndex(int panel, int control, int* index);
int SetCtrlIndex(int panel, int control, int index);
/* label gets at most MAX_TEXT_LEN + 1 bytes. */
int GetLabelFromIndex(int panel, int control, int index, char* label);
int GetValueFromIndex(int panel, int control, int index, void* value);

/* ---- tables: cells are (column x, row y), both from 1 --------------------- */
typedef struct {
    int x;
    int y;
} Point;
Point MakePoint(int x, int y);
/* The value follows the data type of the cell's column, as for SetCtrlVal. */
int SetTableCellVal(int panel, int control, Point cell, ...);
int GetTableCellVal(int panel, int control, Point cell, void* value);
int SetActiveTableCell(int panel, int control, Point cell);
int GetActiveTableCell(int panel, int control, Point* cell);

/* ---- text boxes: lines from 0 --------------------------------------------- */
/* index -1 appends; a text with line breaks becomes several lines. */
int InsertTextBoxLine(int panel, int control, int index, const char* text);
/* Replaces the whole content. */
int ResetTextBox(int panel, int control, const char* text);
int GetNumTextBoxLines(int panel, int control, int* count);
/* Copies line index into buffer of bufferSize bytes; UIEBadText when it does not fit. */
int GetTextBoxLine(int panel, int control, int index, char* buffer, int bufferSize);

/* ---- popups -------------------------------------------------------------- */
/* A modal message box with an OK button; waits (without spinning) until the
 * operator closes it. Returns 0. */
int MessagePopup(const char* title, const char* message);

#define VAL_OK_BUTTON 0
#define VAL_SAVE_BUTTON 1
#define VAL_SELECT_BUTTON 2
#define VAL_LOAD_BUTTON 3

#define VAL_NO_FILE_SELECTED 0
#define VAL_EXISTING_FILE_SELECTED 1
#define VAL_NEW_FILE_SELECTED 2

/* A modal file chooser. defaultDirectory "" is the current directory;
 * defaultFile is a pattern ("*.log") or a file name; fileTypeList holds
 * patterns separated by ';'. pathName receives the absolute path (at most
 * MAX_PATHNAME_LEN bytes with the terminator); the chooser refuses a path
 * that does not fit or has a character outside Windows-1251, telling the
 * operator, rather than hand back a different name. Returns one of the
 * VAL_*_SELECTED values, or a negative code. */
int FileSelectPopup(const char* defaultDirectory, const char* defaultFile, const char* fileTypeList, const char* title,
                    int buttonLabel, int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName);

/* ---- events and the busy cursor -------------------------------------------- */
/* Delivers the pending events. When none is pending it waits (without using
 * the processor) until one arrives and delivers that, so a loop around it is
 * no busy loop. Input held back by Delay is delivered first. */
int ProcessSystemEvents(void);
/* Repaints what needs it and delivers nothing else; never waits. */
int ProcessDrawEvents(void);
/* Delivers what is pending (input held back by Delay first) and returns; never
 * waits. For a long action that must answer a "Стоп" between its waits. */
int ProcessPendingEvents(void);
/* Turns the busy cursor on (1) or off (0); returns the previous state. */
int SetWaitCursor(int on);

#ifdef __cplusplus
}
#endif

#endif
