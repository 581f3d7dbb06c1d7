#include "platform/ui/line_box.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace tk6v::ui::detail {

namespace {

constexpr int kMargin = 4;

// Lines end at "\r\n", "\n" or "\r", as in a plain text.
QStringList linesOf(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return {text};
    // "\r\n" has to come first, or "a\r\nb" would split into three parts with an empty one
    // between. A break at the end yields an empty last line: "a\n" becomes "a" and "".
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineEnd);
}

} // namespace

LineBox::LineBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

void LineBox::setText(const QString& text) {
    lines_.clear();
    widest_ = 0;
    anchor_ = cursor_ = -1;
    if (!text.isEmpty())
        insertAt(0, linesOf(text));
    updateScrollBars();
    viewport()->update();
}

void LineBox::insertLines(int index, const QString& text) {
    insertAt(static_cast<std::size_t>(index), linesOf(text));
    // The selection would move to other lines.
    if (index <= std::max(anchor_, cursor_))
        anchor_ = cursor_ = -1;
    updateScrollBars();
    viewport()->update();
}

void LineBox::appendText(const QString& text) {
    if (text.isEmpty())
        return;
    QStringList parts = linesOf(text);
    if (lines_.empty()) {
        insertAt(0, parts);
    } else {
        // "ab" continued by "c\nd" becomes the lines "abc" and "d". A text ending in a break
        // leaves an empty last line, which the next call fills.
        lines_.back() += parts.takeFirst();
        noteWidth(lines_.back());
        insertAt(lines_.size(), parts);
    }
    updateScrollBars();
    viewport()->update();
}

void LineBox::insertAt(std::size_t index, const QStringList& parts) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), parts.begin(), parts.end());
    for (const QString& part : parts)
        noteWidth(part);
}

// widest_ only grows here; setText and a font change start it again from 0.
void LineBox::noteWidth(const QString& line) {
    widest_ = std::max(widest_, fontMetrics().horizontalAdvance(line));
}

int LineBox::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

void LineBox::setFirstVisibleLine(int line) {
    verticalScrollBar()->setValue(line);
}

int LineBox::visibleLines() const {
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

// Qt answers every change of a scroll bar's range with a queued call that
// shows or hides the bar; a line appended while the program does not wait for
// the operator would leave one more call in the queue each time. The ranges
// change silently instead, and the bars are shown or hidden here, at once,
// when one of them starts or stops being needed.
void LineBox::updateScrollBars() {
    const int visible = visibleLines();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool neededBefore[] = {v->maximum() > 0, h->maximum() > 0};
    {
        const QSignalBlocker quietV(v);
        const QSignalBlocker quietH(h);
        v->setRange(0, std::max(0, lineCount() - visible));
        v->setPageStep(visible);
        h->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
        h->setPageStep(viewport()->width());
        h->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    }
    if (neededBefore[0] != (v->maximum() > 0) || neededBefore[1] != (h->maximum() > 0))
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::DirectConnection);
}

// A y above the viewport gives the first visible line, one below the text the last line; an empty
// box gives -1.
int LineBox::lineAt(int y) const {
    const int line = firstVisibleLine() + std::max(0, y) / std::max(1, fontMetrics().lineSpacing());
    return std::min(line, lineCount() - 1);
}

QString LineBox::selectedText() const {
    if (anchor_ < 0 || cursor_ < 0)
        return {};
    // The cursor may lie above the anchor after an upward drag; the text still comes out from top
    // to bottom.
    const auto from = static_cast<std::size_t>(std::min(anchor_, cursor_));
    const auto to = static_cast<std::size_t>(std::max(anchor_, cursor_));
    QStringList selected;
    for (std::size_t i = from; i <= to && i < lines_.size(); ++i)
        selected << lines_[i];
    return selected.join(QLatin1Char('\n'));
}

void LineBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int spacing = std::max(1, metrics.lineSpacing());
    const int first = firstVisibleLine();
    // The extra line is the one cut off at the bottom edge. In an empty box last is -1 and nothing
    // is drawn.
    const int last = std::min(lineCount() - 1, first + viewport()->height() / spacing + 1);
    const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const int x = kMargin - horizontalScrollBar()->value();
    for (int i = first; i <= last; ++i) {
        const int top = (i - first) * spacing;
        const bool selected = from >= 0 && i >= from && i <= to;
        if (selected)
            painter.fillRect(0, top, viewport()->width(), spacing, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText takes the y of the baseline, hence the ascent.
        painter.drawText(x, top + metrics.ascent(), line(i));
    }
}

void LineBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A box that showed its end keeps showing it, as a protocol window should.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    // atEnd has to be read before this call changes the maximum. With 100 lines and the view
    // shrinking from 10 lines to 5, the maximum goes from 90 to 95 while the value stays at 90.
    updateScrollBars();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LineBox::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() != QEvent::FontChange)
        return;
    // The old widths belong to the old font, so each line is measured again.
    widest_ = 0;
    for (const QString& l : lines_)
        noteWidth(l);
    updateScrollBars();
}

void LineBox::mousePressEvent(QMouseEvent* e) {
    // On an empty box anchor_ stays -1, which makes mouseMoveEvent ignore the drag.
    if (e->button() != Qt::LeftButton || lines_.empty())
        return;
    anchor_ = cursor_ = lineAt(e->position().toPoint().y());
    viewport()->update();
}

void LineBox::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || anchor_ < 0)
        return;
    cursor_ = lineAt(e->position().toPoint().y());
    viewport()->update();
}

void LineBox::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::SelectAll) && !lines_.empty()) {
        anchor_ = 0;
        cursor_ = lineCount() - 1;
        viewport()->update();
    } else if (e->matches(QKeySequence::Copy)) {
        // Without selected text the clipboard keeps what it holds.
        if (const QString text = selectedText(); !text.isEmpty())
            QApplication::clipboard()->setText(text);
    } else {
        QAbstractScrollArea::keyPressEvent(e);
    }
}

} // namespace tk6v::ui::detail
