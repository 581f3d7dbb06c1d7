// The program's windows as the operator sees them: every button and input
// field reachable by the mouse, every control and label inside its window,
// no label wrapped or lying over another control, no button's text cut.

#include "tests/app/app_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "platform/ui/runtime.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace tk6v::apptest {
namespace {

namespace op = ui::op;

// Room a push button's frame and padding take beside its text.
constexpr int kButtonMargin = 8;
// Room kept beside a label, so that it does not run into a neighbour's edge.
constexpr int kLabelGap = 3;
// Control ids of a panel lie below this.
constexpr int kMaxControlId = 32;

struct Shown {
    int id;
    int style;
    std::string name;
    QWidget* body;
    QLabel* label; // null when the control shows none
};

std::string nameOf(int panel, int control) {
    char name[MAX_TEXT_LEN + 1] = {};
    GetCtrlAttribute(panel, control, ATTR_CONSTANT_NAME, name);
    return name;
}

// The controls of a panel the operator sees now.
std::vector<Shown> shownControls(int panel) {
    std::vector<Shown> out;
    for (int id = 1; id < kMaxControlId; ++id) {
        int style = 0;
        if (GetCtrlAttribute(panel, id, ATTR_CTRL_STYLE, &style) < 0)
            continue;
        ui::detail::Control* c = ui::detail::control(panel, id);
        if (!c || !c->body || !c->body->isVisible())
            continue;
        QLabel* label = c->label && c->label->isVisible() ? c->label.data() : nullptr;
        out.push_back({id, style, nameOf(panel, id), c->body.data(), label});
    }
    return out;
}

// Frames and pictures that lie behind other controls by design.
bool isBackdrop(int style) {
    return style == CTRL_RAISED_BOX || style == CTRL_CANVAS || style == CTRL_TAB || style == CTRL_PICTURE;
}

bool takesInput(int panel, const Shown& c) {
    if (c.style == CTRL_SQUARE_COMMAND_BUTTON)
        return true;
    if (isBackdrop(c.style) || c.style == CTRL_TEXT_MSG)
        return false;
    int mode = 0;
    GetCtrlAttribute(panel, c.id, ATTR_CTRL_MODE, &mode);
    return mode == VAL_HOT;
}

// Each window of the program as the operator meets it: the main window with
// each of its pages in front, the sampling-period check's controls shown,
// then the windows and popups on their own.
void forEachWindow(const std::function<void(int panel, const std::string& name)>& check) {
    check(panels.mp, "MP");
    const struct {
        int panel;
        const char* name;
    } pages[] = {{panels.cp, "CP"}, {panels.pp, "PP"}, {panels.tp, "TP"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, i));
        check(pages[i].panel, pages[i].name);
    }
    ASSERT_TRUE(op::pick(panels.tp, TP_RING, 3));
    SetCtrlAttribute(panels.tp, TP_INPUT8_2, ATTR_VISIBLE, 1);
    check(panels.tp, "TP (sampling-period check)");

    const struct {
        int panel;
        const char* name;
    } windows[] = {{panels.st, "ST"}, {panels.about, "ABOUT"}, {panels.exitPopup, "EXIT_POPUP"},
                   {panels.p1, "P1"}, {panels.p2, "P2"},       {panels.vp, "VP"}};
    for (const auto& w : windows) {
        DisplayPanel(w.panel);
        check(w.panel, w.name);
        HidePanel(w.panel);
    }
}

QRect inPanel(const QWidget* w, const QWidget* surface) {
    return QRect(w->mapTo(surface, QPoint(0, 0)), w->size());
}

class PanelLayout : public AppTest {
protected:
    void SetUp() override {
        useBench(kNoCarrierBench);
        script_.acknowledge();
        ASSERT_EQ(startUp(0, nullptr), 0);
    }
    op::PopupScript script_;
};

TEST_F(PanelLayout, EveryButtonAndFieldTakesTheMouseAtItsCentre) {
    forEachWindow([](int panel, const std::string& name) {
        QWidget* surface = op::windowOf(panel);
        ASSERT_NE(surface, nullptr) << name;
        for (const Shown& c : shownControls(panel)) {
            if (!takesInput(panel, c))
                continue;
            const QPoint centre = c.body->mapTo(surface, c.body->rect().center());
            const QWidget* hit = surface->childAt(centre);
            EXPECT_TRUE(hit == c.body || c.body->isAncestorOf(hit))
                << name << "." << c.name << " is covered where the operator clicks it"
                << (hit ? std::string(" by a ") + hit->metaObject()->className() : std::string());
        }
    });
}

TEST_F(PanelLayout, LabelsStandOnOneLineInsideTheirWindowOverNoOtherControl) {
    forEachWindow([](int panel, const std::string& name) {
        QWidget* surface = op::windowOf(panel);
        ASSERT_NE(surface, nullptr) << name;
        const QRect area = surface->rect();
        const std::vector<Shown> controls = shownControls(panel);
        for (const Shown& c : controls) {
            const std::string where = name + "." + c.name;
            EXPECT_TRUE(area.contains(inPanel(c.body, surface))) << where << " reaches out of its window";
            if (!c.label)
                continue;
            const QRect label = inPanel(c.label, surface);
            EXPECT_TRUE(area.contains(label)) << where << ": its label reaches out of its window";
            EXPECT_FALSE(c.label->wordWrap())
                << where << ": its label \"" << c.label->text().toStdString() << "\" wraps";
            for (const Shown& other : controls) {
                if (other.id == c.id || isBackdrop(other.style))
                    continue;
                EXPECT_FALSE(label.adjusted(-kLabelGap, 0, kLabelGap, 0).intersects(inPanel(other.body, surface)))
                    << where << ": its label lies over " << other.name << " or touches it";
                if (other.label) {
                    EXPECT_FALSE(label.intersects(inPanel(other.label, surface)))
                        << where << ": its label lies over the label of " << other.name;
                }
            }
        }
    });
}

TEST_F(PanelLayout, ButtonTextsAreWhole) {
    forEachWindow([](int panel, const std::string& name) {
        for (const Shown& c : shownControls(panel)) {
            if (c.style != CTRL_SQUARE_COMMAND_BUTTON)
                continue;
            auto* button = static_cast<QAbstractButton*>(c.body);
            const QString text = button->text().remove(QLatin1Char('&'));
            EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + kButtonMargin, button->width())
                << name << "." << c.name << ": its text \"" << text.toStdString() << "\" is cut";
        }
    });
}

// Room a line field's frame takes beside its text.
constexpr int kFieldMargin = 6;

// Whether a one-line field shows its whole text in the font it draws it in.
bool showsWhole(const QLineEdit* field) {
    return field->fontMetrics().horizontalAdvance(field->text()) + kFieldMargin <= field->width();
}

// Every text the driver has for a status: its own, the carrier library's and VISA's.
std::vector<std::string> driverMessages() {
    std::vector<std::string> out;
    for (const std::uint32_t base : {0xBFFC0000u, 0xBFFC0800u, 0x3FFC0000u, 0xBFFF0000u, 0x3FFF0000u})
        for (std::uint32_t code = 0; code < 0x100; ++code) {
            char text[VORTK6V_TEXT_SIZE] = {};
            vortk6v_error_message(VI_NULL, static_cast<ViStatus>(base + code), text);
            const std::string message = utf8(text);
            if (!message.empty() && std::find(out.begin(), out.end(), message) == out.end())
                out.push_back(message);
        }
    return out;
}

// The program's own texts on the status line, the longest of each kind.
const char* const kOwnStatusTexts[] = {
    "Диапазон модуля не соответствует введённому значению: измерьте точку снова (Пуск)",
    "Точка не измерена или уже введена: измерьте точку (Пуск)",
    "Нет сигнала на каналах 1, 2, 3, 4: коэффициенты не изменены",
    "Коэффициенты в EEPROM не верны и не загружены",
    "Ошибка в коэффициентах. Запись не возможна",
    "Записи ждут сохранения в базе данных",
    "проверка не выполнена",
};

TEST_F(PanelLayout, TheStatusLineShowsEachOfItsTextsWhole) {
    std::vector<std::string> texts = driverMessages();
    ASSERT_GT(texts.size(), 30u) << "the driver's messages were not found";
    texts.insert(texts.end(), std::begin(kOwnStatusTexts), std::end(kOwnStatusTexts));
    auto* field = qobject_cast<QLineEdit*>(ui::detail::control(panels.mp, MP_ERROR_MESSAGE)->body.data());
    ASSERT_NE(field, nullptr);
    const int ownPixels = QFontInfo(field->font()).pixelSize();
    for (const std::string& text : texts) {
        showRefusal(tk6v::text::fromUtf8(text).c_str());
        EXPECT_EQ(field->text().toStdString(), text);
        EXPECT_TRUE(showsWhole(field)) << "\"" << text
                                       << "\" is cut: " << field->fontMetrics().horizontalAdvance(field->text())
                                       << " px in " << field->width();
        EXPECT_GE(QFontInfo(field->font()).pixelSize(), 9) << "\"" << text << "\" is too small to read";
    }
    showRefusal(tk6v::text::fromUtf8("проверка выполнена").c_str());
    EXPECT_EQ(QFontInfo(field->font()).pixelSize(), ownPixels) << "a short text gets the field's own font back";
}

TEST_F(PanelLayout, EveryRingShowsEachOfItsItemsWhole) {
    forEachWindow([](int panel, const std::string& name) {
        for (const Shown& c : shownControls(panel)) {
            auto* ring = qobject_cast<QComboBox*>(c.body);
            if (!ring)
                continue;
            QStyleOptionComboBox option;
            option.initFrom(ring);
            const QRect field =
                ring->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, ring);
            for (int i = 0; i < ring->count(); ++i) {
                const QRect needed = ring->fontMetrics().boundingRect(QRect(0, 0, field.width(), 10 * field.height()),
                                                                      Qt::TextWordWrap, ring->itemText(i));
                EXPECT_TRUE(needed.width() <= field.width() && needed.height() <= field.height())
                    << name << "." << c.name << ": \"" << ring->itemText(i).toStdString()
                    << "\" is cut: " << needed.width() << "x" << needed.height() << " px in " << field.width() << "x"
                    << field.height();
            }
        }
    });
}

// The closed ring of the verification page draws the chosen check on two
// lines: ink in the lower part of the field, where one centred line has none.
TEST_F(PanelLayout, TheChecksRingWrapsALongItemOntoItsSecondLine) {
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
    auto* ring = qobject_cast<QComboBox*>(ui::detail::control(panels.tp, TP_RING)->body.data());
    ASSERT_NE(ring, nullptr);
    QStyleOptionComboBox option;
    option.initFrom(ring);
    const QRect field = ring->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, ring);
    const auto inkBelow = [&](int item) {
        ring->setCurrentIndex(item);
        const QImage image = ring->grab().toImage();
        const int from = field.top() + field.height() * 3 / 4;
        int dark = 0;
        for (int y = from; y < field.bottom(); ++y)
            for (int x = field.left(); x < field.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(inkBelow(0), 0) << "the crate insulation check stands on one line";
    EXPECT_EQ(inkBelow(2), 0) << "a short item is drawn below its middle";
}

} // namespace
} // namespace tk6v::apptest
