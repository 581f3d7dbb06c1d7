// The tab control made from a canvas; its pages are child panels.

#include "platform/ui/easytab.h"
#include "platform/ui/runtime.h"

#include <QTabWidget>

#include <cstdarg>

namespace tk6v::ui::detail {

// Makes page a page of tab, a control of host. The order of tab.pages must match the order of the
// widget's tabs: EasyTab_GetActivePanel and EasyTab_SetActivePanel use an index of the one for the
// other.
int attachPage(Panel& host, Control& tab, Panel& page) {
    // A panel can be a page only once, and not of itself; the refusal comes before anything is
    // changed.
    if (page.hostPanel != 0 || page.handle == host.handle)
        return UIEBadPanelHandle;
    auto* tabs = static_cast<QTabWidget*>(tab.body.data());
    page.hostPanel = host.handle;
    page.parent = host.handle;
    forgetShown(page.handle);
    page.widget->setWindowModality(Qt::NonModal);
    // Lifts limits the panel's window may have had, a fixed size for one, so that the tab control
    // can stretch the page to its own area. QWIDGETSIZE_MAX is Qt's value for no limit.
    page.widget->setMinimumSize(0, 0);
    page.widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The label is taken from the title here, once; addTab also makes the widget a child of the
    // tab control.
    tabs->addTab(page.widget, page.widget->windowTitle());
    tab.pages.push_back(page.handle);
    return 0;
}

} // namespace tk6v::ui::detail

using namespace tk6v::ui::detail;

namespace {

int findTab(int panel, int tabCtrl, Panel*& p, Control*& c) {
    if (const int e = find(panel, tabCtrl, p, c))
        return e;
    return c->style == CTRL_TAB ? 0 : UIEWrongControlKind;
}

} // namespace

extern "C" {

int EasyTab_ConvertFromCanvas(int panel, int canvasCtrl) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = find(panel, canvasCtrl, p, c))
        return e;
    if (c->style != CTRL_CANVAS)
        return UIEWrongControlKind;
    auto* tabs = new QTabWidget(p->widget);
    tabs->setGeometry(c->body->geometry());
    // isHidden tells the canvas's own state. isVisible would also be false while the panel is not
    // yet shown, and the tabs would then stay hidden when it is.
    tabs->setVisible(!c->body->isHidden());
    delete c->body.data();
    c->body = tabs;
    c->style = CTRL_TAB;
    return canvasCtrl;
}

int EasyTab_LoadPanels(int panel, int tabCtrl, int row, const char* resourceName, ...) {
    Panel* p = nullptr;
    Control* c = nullptr;
    // Here p and c only serve the check; the loop looks both records up afresh for each page.
    if (const int e = findTab(panel, tabCtrl, p, c))
        return e;
    if (row != 0 || !resourceName)
        return UIEBadArgument;
    va_list ap;
    va_start(ap, resourceName);
    int result = 0;
    // The arguments carry no count, so the list must end with an int 0, and each id before it must
    // have its pointer, which may be null.
    for (int id = va_arg(ap, int); id != 0; id = va_arg(ap, int)) {
        int* handle = va_arg(ap, int*);
        const int page = LoadPanel(panel, resourceName, id);
        // On a failed load the handle receives the negative code as well.
        if (handle)
            *handle = page;
        if (page < 0) {
            result = page;
            break;
        }
        // The host's records may have moved while the page was loaded.
        Control* tab = control(panel, tabCtrl);
        attachPage(*tk6v::ui::detail::panel(panel), *tab, *tk6v::ui::detail::panel(page));
    }
    va_end(ap);
    return result;
}

int EasyTab_AddPanels(int panel, int tabCtrl, int row, ...) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = findTab(panel, tabCtrl, p, c))
        return e;
    if (row != 0)
        return UIEBadArgument;
    va_list ap;
    va_start(ap, row);
    int result = 0;
    for (int handle = va_arg(ap, int); handle != 0; handle = va_arg(ap, int)) {
        Panel* page = tk6v::ui::detail::panel(handle);
        // Only a top-level panel is taken. With the handles 5, 9, 9, 0 the second 9 is refused, as
        // attachPage has given it a parent by then; 5 and 9 stay as pages.
        if (!page || page->parent != 0) {
            result = UIEBadPanelHandle;
            break;
        }
        page->widget->hide();
        page->widget->setParent(p->widget);
        if ((result = attachPage(*p, *c, *page)) != 0)
            break;
    }
    va_end(ap);
    return result;
}

int EasyTab_GetActivePanel(int panel, int tabCtrl, int* page) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = findTab(panel, tabCtrl, p, c))
        return e;
    if (!page)
        return UIEBadArgument;
    // The index is -1 while there are no tabs; the caller then gets 0 as the page.
    const int index = static_cast<QTabWidget*>(c->body.data())->currentIndex();
    *page = index < 0 ? 0 : c->pages[static_cast<std::size_t>(index)];
    return 0;
}

int EasyTab_SetActivePanel(int panel, int tabCtrl, int page) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = findTab(panel, tabCtrl, p, c))
        return e;
    for (std::size_t i = 0; i < c->pages.size(); ++i) {
        if (c->pages[i] == page) {
            static_cast<QTabWidget*>(c->body.data())->setCurrentIndex(static_cast<int>(i));
            return 0;
        }
    }
    return UIEBadPanelHandle;
}

} // extern "C"
