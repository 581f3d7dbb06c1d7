/*
 * Draws the calibration certificate of one session as an A4 PDF and puts it in place as a file.
 * writeCertificate loads the font, derives the result lines and calls render twice, first to count
 * the sheets and then to draw them with the total in the footer. render creates a Sheet, which
 * keeps the vertical position and starts new pages, and passes it through the section functions in
 * printed order. The sections share that position, so their order of calls is the order on paper.
 * The plots draw with the same painter, inside boxes reserved from the Sheet.
 */
#include "tools/tk6v-records/certificate.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/os/shared_file.h"

namespace tk6v::recordstool {

namespace {

// setUp gives this resolution to the writer and mm() converts with it; the two must agree or every
// length on paper is off.
constexpr int kDpi = 300;
constexpr double kMargin = 15.0; // mm on every side
// Both files are registered with Qt, and the bold one serves the fonts that ask for setBold under
// the regular file's family name.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Indexed by the channel from 0; the curve and its mark in the legend take the same entry.
const QColor kChannelColors[records::kChannels] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                                   QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd)};

// Millimetres to device dots: 25.4 mm give 300 dots, and the 15 mm margin would be about 177.
double mm(double v) {
    return v * kDpi / 25.4;
}
QString u(const std::string& s) {
    return QString::fromStdString(s);
}

// The format must take exactly one double. A text over 63 characters would be cut, which the short
// formats used here do not reach for ordinary figures.
QString fixed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return QString::fromLatin1(text);
}

// Lays out lines, tables and plots top to bottom, starting a new sheet when
// the next piece does not fit. Every line and cell is measured in the font it
// is drawn in, so a long value wraps inside its cell instead of running over
// the next. The footer names the sheet of how many: the certificate is laid
// out twice, the first time only to count them.
class Sheet {
public:
    // The painter must already be active on the writer, since the sizes come from its viewport and
    // the first footer is drawn at once.
    Sheet(QPdfWriter& writer, QPainter& painter, QString family, QString footer, int pages)
        : writer_(writer), painter_(painter), family_(std::move(family)), footer_(std::move(footer)), pages_(pages) {
        width_ = painter_.viewport().width();
        // A4 less the margins is 180 x 267 mm, so 259 mm remain for the content. Several tables
        // below have column widths that add up to those 180 mm.
        height_ = painter_.viewport().height() - mm(8); // the footer's line below
        drawFooter();
    }

    double width() const { return width_; }
    int page() const { return page_; }

    QFont font(double points, bool bold = false) const {
        QFont f(family_);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    // Called with the full height of a piece before any of it is drawn, because a piece is not
    // split afterwards. The page number goes up before the footer is drawn, as the footer prints
    // it.
    void need(double h) {
        if (y_ + h <= height_)
            return;
        writer_.newPage();
        ++page_;
        y_ = 0;
        drawFooter();
    }

    // May push the position past the end of the sheet; the next need() then starts a new one at
    // the top, and the gap is gone with the old sheet.
    void gap(double millimetres) { y_ += mm(millimetres); }

    void line(const QString& text, double points, bool bold = false, Qt::Alignment align = Qt::AlignLeft) {
        const QFont f = font(points, bold);
        // The height of 1e6 leaves only the width as a limit, so the result is the height of the
        // wrapped text. The metrics are taken for the writer, since those of the screen have
        // another resolution.
        const QRectF bounds =
            QFontMetricsF(f, &writer_).boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWordWrap | align, text);
        need(bounds.height());
        // Set after need(): a new sheet's footer is drawn in its own font.
        painter_.setFont(f);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0, y_, width_, bounds.height()), Qt::TextWordWrap | align, text);
        y_ += bounds.height();
    }

    // widths in mm; the first row is the heading, shaded. A text with spaces
    // wraps within its cell; a value without (a figure) is set smaller until
    // it fits on its line, so that it stays whole. A row is as high as its
    // tallest cell.
    void table(const std::vector<double>& widths, const std::vector<QStringList>& rows, double points) {
        // Measuring and drawing must use the same flags; otherwise the text could wrap differently
        // from the height worked out for it.
        constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        const double pad = mm(0.8);
        bool heading = true;
        for (const QStringList& row : rows) {
            // Cells beyond the given widths are left out, so a row must not hold more values than
            // there are columns.
            const int cells = std::min(static_cast<int>(row.size()), static_cast<int>(widths.size()));
            std::vector<QFont> fonts;
            // The lowest height a row can have, 1.35 lines of text, which also covers rows whose
            // cells are empty.
            double rowHeight = QFontMetricsF(font(points, heading), &writer_).height() * 1.35;
            for (int i = 0; i < cells; ++i) {
                const double room = mm(widths[static_cast<std::size_t>(i)]) - 2 * pad;
                QFont f = font(points, heading);
                const double wide = QFontMetricsF(f, &writer_).horizontalAdvance(row[i]);
                // The size shrinks by the ratio of room to width, with 3% to spare for rounding:
                // at 8 points, a figure 125 dots wide in a room of 100 is set at about 6.2 points.
                if (wide > room && !row[i].contains(QLatin1Char(' ')))
                    f.setPointSizeF(points * room / wide * 0.97);
                const QFontMetricsF metrics(f, &writer_);
                const QRectF text = metrics.boundingRect(QRectF(0, 0, room, 1e6), kFlags, row[i]);
                rowHeight = std::max(rowHeight, text.height() + metrics.height() * 0.35);
                fonts.push_back(f);
            }
            // The row is measured completely before this call and drawn after it, so all its cells
            // share one height and stay on one sheet.
            need(rowHeight);
            double x = 0;
            for (int i = 0; i < cells; ++i) {
                const QRectF cell(x, y_, mm(widths[static_cast<std::size_t>(i)]), rowHeight);
                // The shading goes down before the frame and the text, which it would otherwise
                // cover.
                if (heading)
                    painter_.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
                painter_.setPen(QPen(Qt::black, mm(0.15)));
                painter_.drawRect(cell);
                painter_.setFont(fonts[static_cast<std::size_t>(i)]);
                painter_.drawText(cell.adjusted(pad, 0, -pad, 0), kFlags, row[i]);
                x += cell.width();
            }
            y_ += rowHeight;
            // Only the first row of the table is a heading; it is not repeated when the table runs
            // on to a new sheet.
            heading = false;
        }
    }

    // A plot box of w x h mm at column x (mm) of the current row; call row() after the row.
    QRectF box(double xMm, double wMm, double hMm) {
        // The position is left alone, so that a second box can stand beside the first. Boxes of
        // one row must have the same height: then the second call to need() cannot start a new
        // sheet.
        need(mm(hMm));
        return QRectF(mm(xMm), y_, mm(wMm), mm(hMm));
    }
    void advance(double hMm) { y_ += mm(hMm); }

    // "role: ______ / ______  дата ______" with what goes on each line under it.
    void signature(const QString& role) {
        need(mm(16));
        // The rules lie 7 mm below the top of the piece; the label's box ends at 8 mm and is
        // aligned to its bottom, which sets the role about level with them.
        const double base = y_ + mm(7);
        painter_.setPen(Qt::black);
        painter_.setFont(font(9));
        painter_.drawText(QRectF(0, y_, mm(44), mm(8)), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, role + ":");
        struct Blank {
            double from, to;
            const char* caption;
        };
        // Start and end in mm from the left edge. The first begins at 46, clear of the 44 mm of
        // the label, and the last ends at 180, the full width of the sheet.
        for (const Blank& b :
             {Blank{46, 96, "подпись"}, Blank{100, 150, "фамилия, инициалы"}, Blank{156, 180, "дата"}}) {
            painter_.setPen(QPen(Qt::black, mm(0.2)));
            painter_.drawLine(QPointF(mm(b.from), base), QPointF(mm(b.to), base));
            painter_.setFont(font(6));
            painter_.drawText(QRectF(mm(b.from), base + mm(0.5), mm(b.to - b.from), mm(3)),
                              Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(b.caption));
        }
        y_ += mm(16);
    }

private:
    // Uses the 8 mm kept free below height_: 3 mm of space and 5 mm of text. It leaves the 7 point
    // font set, so whoever draws next must set its own.
    void drawFooter() {
        painter_.setFont(font(7));
        painter_.setPen(Qt::darkGray);
        // The numbers are put into the second part before it is joined to footer_, so a percent
        // sign in the certificate number is not taken for a marker.
        painter_.drawText(QRectF(0, height_ + mm(3), width_, mm(5)), Qt::AlignRight | Qt::AlignVCenter,
                          footer_ + QStringLiteral(", Лист %1 из %2").arg(page_).arg(pages_));
        painter_.setPen(Qt::black);
    }

    // Writer and painter are borrowed and must outlive the Sheet.
    QPdfWriter& writer_;
    QPainter& painter_;
    QString family_;
    QString footer_;
    double width_ = 0;
    double height_ = 0;
    // Top of the free space on the current sheet, in dots from the upper edge; need() sets it back
    // to 0 on a new page.
    double y_ = 0;
    int page_ = 1;
    // Total for the footer, 0 during the counting pass.
    int pages_ = 0;
};

// One row of the table: the name of the point, then the gain of each channel at that point.
QStringList coefficientRow(const records::CoefficientImage& image, int row) {
    QStringList cells{u(pointName(row))};
    for (int c = 0; c < records::kChannels; ++c)
        cells << fixed("%.7e", gainInRow(image, c, row));
    return cells;
}

void coefficientTable(Sheet& sheet, const QString& title, const records::CoefficientImage* image) {
    sheet.gap(2);
    sheet.line(title, 9, true);
    // A null image means that no set was written in the session; the section then keeps its title
    // and says so in place of a table.
    if (image == nullptr) {
        sheet.line(QStringLiteral("не записывались в этом сеансе"), 8);
        return;
    }
    std::vector<QStringList> rows{{QStringLiteral("точка"), QStringLiteral("канал 1"), QStringLiteral("канал 2"),
                                   QStringLiteral("канал 3"), QStringLiteral("канал 4")}};
    for (int row = 0; row < kCoefficientRows; ++row)
        rows.push_back(coefficientRow(*image, row));
    sheet.table({24, 39, 39, 39, 39}, rows, 8);
}

// Takes the place of the table when the image holds no coefficients, so that its contents are not
// printed as if they were gains.
void asFoundBlank(Sheet& sheet) {
    sheet.gap(2);
    sheet.line(QStringLiteral("Коэффициенты усиления до калибровки (как найдены)"), 9, true);
    sheet.line(QString::fromUtf8(kBlankEeprom), 8);
}

// Any stage other than AsLeft is printed as the one before calibration.
QString stageName(records::Stage stage) {
    return stage == records::Stage::AsLeft ? QStringLiteral("после калибр.") : QStringLiteral("до калибр.");
}

// An uncertainty that is infinite or not a number is shown as dashes.
QString volts(double v) {
    return std::isfinite(v) ? fixed("%.1e", v) : QStringLiteral("---");
}

void resultsTable(Sheet& sheet, const SessionView& view, const std::vector<ResultLine>& lines) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Результаты измерений"), 10, true);
    if (view.blocks.empty()) {
        sheet.line(QStringLiteral("измерения в этом сеансе не проводились"), 8);
        return;
    }
    std::vector<QStringList> rows{{QStringLiteral("блок"), QStringLiteral("диапазон"), QStringLiteral("этап"),
                                   QStringLiteral("канал"), QStringLiteral("Un, В"), QStringLiteral("Ux, В"),
                                   QStringLiteral("dUs, В"), QStringLiteral("dUmax, В"), QStringLiteral("Axs"),
                                   QStringLiteral("Axmax"), QStringLiteral("An"), QStringLiteral("U (k=2), В"),
                                   QStringLiteral("результат")}};
    // Each line points to its block instead of holding a copy, so the view must outlive the lines.
    // Channels count from 0 inside and from 1 on paper.
    for (const ResultLine& l : lines) {
        const BlockView& b = *l.view;
        QStringList row{QString::number(l.block), u(rangeText(b.block.rangeCode)), stageName(b.stage),
                        QString::number(l.channel + 1)};
        // The heading has 13 columns: four cells before these figures and two after.
        // protocolFigures therefore has to give seven; with more, the table would drop the
        // decision at the end of the row.
        for (const std::string& figure : protocolFigures(b.block.channels[l.channel]))
            row << u(figure);
        row << volts(l.budget.expanded) << QString::fromUtf8(records::decisionText(l.decision));
        rows.push_back(row);
    }
    sheet.table({7, 12, 18, 8, 19, 19, 13, 16, 12, 12, 12, 15, 17}, rows, 6);
}

// Each result's standard uncertainties, the combined and the expanded one.
void budgetTable(Sheet& sheet, const std::vector<ResultLine>& lines, bool withStandard) {
    // Without lines the whole section is left out, heading included.
    if (lines.empty())
        return;
    sheet.gap(3);
    sheet.line(QStringLiteral("Бюджет неопределённости (стандартные неопределённости, В)"), 10, true);
    sheet.line(QStringLiteral("uA: СКО оставленных отсчётов / √n; uB: погрешность эталона при приложенном "
                              "напряжении / его коэффициент охвата; uR: шаг кода диапазона / √12; uO: шаг второй "
                              "значащей цифры dUs / √12; uc: корень суммы квадратов; U = 2·uc."),
               7);
    std::vector<QStringList> rows{{QStringLiteral("блок"), QStringLiteral("канал"), QStringLiteral("uA"),
                                   QStringLiteral("uB (эталон)"), QStringLiteral("uR (разрешение)"),
                                   QStringLiteral("uO (округление)"), QStringLiteral("uc"), QStringLiteral("U (k=2)")}};
    for (const ResultLine& l : lines) {
        QStringList row{QString::number(l.block), QString::number(l.channel + 1)};
        // The parts in budgetOf's order: type A, the standard's when there is one, resolution, rounding.
        const std::size_t after = withStandard ? 2 : 1;
        // With a standard the parts are A, standard, resolution and rounding, so the last two are
        // at 2 and 3; without one they are at 1 and 2. withStandard must match the facts the
        // budgets were made from, or the indices point to the wrong parts.
        row << fixed("%.2e", l.budget.parts[0].u)
            << (withStandard ? fixed("%.2e", l.budget.parts[1].u) : QStringLiteral("эталон не указан"))
            << fixed("%.2e", l.budget.parts[after].u) << fixed("%.2e", l.budget.parts[after + 1].u)
            << fixed("%.2e", l.budget.combined) << fixed("%.2e", l.budget.expanded);
        rows.push_back(row);
    }
    sheet.table({14, 14, 25, 27, 27, 27, 23, 23}, rows, 6.5);
}

// One block's readings against its band Un ± permissible error.
void plotBlock(QPainter& p, const Sheet& sheet, const QRectF& box, const BlockView& b, int number) {
    // The painter is the one the Sheet draws with, and the box has been reserved from it;
    // everything below is placed relative to that box.
    const auto& block = b.block;
    const double un = block.applied;
    // One band serves all channels: the largest permissible error by absolute value.
    double band = 0;
    for (double e : block.permErr)
        band = std::max(band, std::abs(e));
    // The axis shows at least one and a half bands on either side of Un and widens for readings
    // outside. With Un 10 and a band of 0.02 it starts as 9.97 to 10.03, and a reading of 10.05
    // moves the upper end there.
    double low = un - 1.5 * band;
    double high = un + 1.5 * band;
    for (double v : block.readings)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // With a band of 0 and no reading off Un the range is empty, and yOf would divide by zero; one
    // volt each way gives it a height.
    if (!(high > low)) {
        low = un - 1;
        high = un + 1;
    }
    const double span = high - low;
    // Five percent more at both ends keeps the outermost curve off the frame. In the example above
    // the axis becomes 9.966 to 10.054.
    low -= 0.05 * span;
    high += 0.05 * span;

    p.setFont(sheet.font(7, true));
    const double titleHeight = mm(5);
    p.drawText(QRectF(box.left(), box.top(), box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Блок %1: %2, Un = %3 В, допуск ± %4 В, %5")
                   .arg(number)
                   .arg(u("до " + rangeText(block.rangeCode)))
                   .arg(fixed("%.6g", un))
                   .arg(fixed("%.4g", band))
                   .arg(stageName(b.stage)));
    // Leaves 17 mm on the left for the voltage labels, 2 mm on the right, and 8 mm below for the
    // sample numbers and the legend. A box of 88 x 62 mm thus gives a plot of 69 x 48 mm.
    const QRectF area(box.left() + mm(17), box.top() + titleHeight + mm(1), box.width() - mm(19),
                      box.height() - titleHeight - mm(9));
    // Device coordinates grow downwards, so the value is subtracted from the bottom: low lies on
    // the lower edge, high on the upper.
    auto yOf = [&](double v) { return area.bottom() - (v - low) / (high - low) * area.height(); };
    // The readings are interleaved, one per channel for each sample. An incomplete group at the
    // end is dropped by the integer division.
    const std::size_t samples = block.readings.size() / records::kChannels;
    // Spreads the samples over the full width, so of five the second lies at a quarter. A single
    // sample goes to the middle, which also avoids dividing by zero.
    auto xOf = [&](std::size_t i) {
        return area.left() +
               (samples > 1 ? static_cast<double>(i) / static_cast<double>(samples - 1) : 0.5) * area.width();
    };

    // The band is filled first, so that its edges, the line at Un and the curves stay visible on
    // top of it.
    p.fillRect(QRectF(QPointF(area.left(), yOf(un + band)), QPointF(area.right(), yOf(un - band))),
               QColor(0xd9, 0xf2, 0xd9));
    p.setPen(QPen(QColor(0x40, 0x90, 0x40), mm(0.2), Qt::DashLine));
    for (double v : {un - band, un + band})
        p.drawLine(QPointF(area.left(), yOf(v)), QPointF(area.right(), yOf(v)));
    p.setPen(QPen(Qt::darkGray, mm(0.2)));
    p.drawLine(QPointF(area.left(), yOf(un)), QPointF(area.right(), yOf(un)));

    for (int c = 0; c < records::kChannels; ++c) {
        QPainterPath path;
        bool started = false;
        for (std::size_t i = 0; i < samples; ++i) {
            // With four channels, sample 2 of channel 1 (both from 0) is reading 9.
            const double v = block.readings[i * records::kChannels + c];
            // A reading that is not finite interrupts the curve: the next good one starts with
            // moveTo, so no line bridges the gap.
            if (!std::isfinite(v)) {
                started = false;
                continue;
            }
            const QPointF point(xOf(i), yOf(v));
            if (started)
                path.lineTo(point);
            else
                path.moveTo(point);
            started = true;
        }
        p.setPen(QPen(kChannelColors[c], mm(0.25)));
        p.drawPath(path);
    }
    // Drawn after the curves, so the frame stays whole where they touch it.
    p.setPen(QPen(Qt::black, mm(0.2)));
    p.drawRect(area);

    p.setFont(sheet.font(6));
    // Each label box is 4 mm high and centred on its line, ending 1 mm left of the plot.
    for (double v : {un - band, un, un + band})
        p.drawText(QRectF(box.left(), yOf(v) - mm(2), mm(16), mm(4)), Qt::AlignRight | Qt::AlignVCenter,
                   fixed("%.6g", v));
    p.drawText(QRectF(area.left(), area.bottom() + mm(0.5), mm(10), mm(3.5)), Qt::AlignLeft, QStringLiteral("1"));
    p.drawText(QRectF(area.right() - mm(10), area.bottom() + mm(0.5), mm(10), mm(3.5)), Qt::AlignRight,
               QString::number(samples));
    // Four entries of 16 mm starting at 4 mm end at 68 mm, just inside the plot's 69.
    double x = area.left() + mm(4);
    for (int c = 0; c < records::kChannels; ++c) {
        p.setPen(QPen(kChannelColors[c], mm(0.5)));
        p.drawLine(QPointF(x, area.bottom() + mm(5.5)), QPointF(x + mm(4), area.bottom() + mm(5.5)));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + mm(5), area.bottom() + mm(3.8), mm(12), mm(3.5)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("канал %1").arg(c + 1));
        x += mm(16);
    }
}

void plots(Sheet& sheet, QPainter& painter, const SessionView& view) {
    if (view.blocks.empty())
        return;
    sheet.gap(3);
    sheet.line(QStringLiteral("Показания блоков и допуск Un ± допускаемая погрешность"), 10, true);
    // Two plots and the space between them fill the sheet: 88 + 4 + 88 = 180 mm.
    constexpr double kWidth = 88, kHeight = 62, kGap = 4;
    for (std::size_t i = 0; i < view.blocks.size(); i += 2) {
        // The upper limit covers an odd number of blocks, where the last one stands alone on the
        // left.
        for (std::size_t k = i; k < std::min(i + 2, view.blocks.size()); ++k) {
            const QRectF box = sheet.box((k - i) * (kWidth + kGap), kWidth, kHeight);
            plotBlock(painter, sheet, box, view.blocks[k], static_cast<int>(k + 1));
        }
        // Moves down once per pair, after both plots are drawn; doing it inside the loop would put
        // the second below the first.
        sheet.advance(kHeight + 2);
    }
}

void checks(Sheet& sheet, const SessionView& view) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Самоконтроль и проверки по ТУ"), 10, true);
    // Said only when both lists are empty; with either one filled, the loops below print what
    // there is.
    if (view.selfTests.empty() && view.checks.empty())
        sheet.line(QStringLiteral("не проводились"), 8);
    for (const auto& [code, text] : view.selfTests)
        sheet.line(QStringLiteral("Самоконтроль: результат %1, %2").arg(code).arg(u(text).trimmed()), 8);
    for (const records::CheckSection& c : view.checks) {
        sheet.gap(1.5);
        sheet.line(QStringLiteral("Проверка %1: %2").arg(c.kind).arg(u(c.title)), 8, true);
        // Both texts go in with a single arg call, so a marker such as "%2" inside a name is not
        // replaced by the value.
        for (const records::Entry& e : c.entries)
            sheet.line(QStringLiteral("    введено: %1 = %2").arg(u(e.name), u(e.value)), 8);
        for (const records::Entry& e : c.measured)
            sheet.line(QStringLiteral("    измерено: %1 = %2").arg(u(e.name), u(e.value)), 8);
    }
}

// The chain's link of the session's last record: the history it was drawn
// from can be checked against the database with "tk6v-records verify".
void chainLine(Sheet& sheet, const SessionView& view) {
    sheet.gap(3);
    // Sessions whose last record carries no link get a sentence of explanation in place of an
    // empty checksum.
    if (view.lastLink.empty()) {
        sheet.line(QStringLiteral("Записи сеанса сохранены до введения цепочки контрольных сумм."), 7);
        return;
    }
    sheet.line(QStringLiteral("Контрольная сумма записей сеанса (SHA-256 цепочки, запись %1):").arg(view.lastRecordId),
               7);
    // In capitals: a drawn "ff" would become a ligature, and a copied hash another text.
    sheet.line(QString::fromStdString(view.lastLink).toUpper(), 7);
}

void signatures(Sheet& sheet) {
    sheet.gap(8);
    // Two signatures of 16 mm each need 32 mm. Asking for 34 at once keeps them together, so the
    // calls to need() inside signature() start no new sheet between them.
    sheet.need(mm(34));
    for (const char* role : {"Калибровку выполнил", "Утвердил"})
        sheet.signature(QString::fromUtf8(role));
}

// Returns the family name Qt reports for the regular file; an empty name means failure and is the
// only case in which error is set. The bold file does not affect the result.
QString loadFont(std::string& error) {
    const int regular = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    QFontDatabase::addApplicationFont(QString::fromLatin1(kBoldFontFile));
    const QStringList families = regular < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(regular);
    if (families.isEmpty())
        error = std::string("the font ") + kFontFile + " cannot be loaded (Debian: fonts-dejavu-core)";
    return families.isEmpty() ? QString{} : families.front();
}

// Drops trailing zeros, so a limit of 20.0 is printed as 20.
QString number(double v) {
    return fixed("%g", v);
}

// A date that cannot be parsed is printed as it is stored, so it is not lost from the certificate.
QString dayText(const std::string& iso) {
    const auto d = records::dateOf(iso);
    return d ? u(records::russianText(*d)) : u(iso);
}

void standardSection(Sheet& sheet, const SessionView& view, const CertificateFacts& facts) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Эталон"), 10, true);
    // Three cases: no standard named in the session, one named but not found in the laboratory's
    // list, and one with its full data. Only the last goes on to the table and the traceability
    // statement.
    if (facts.standardSerial.empty()) {
        sheet.line(QStringLiteral("эталон, задававший напряжения, в сеансе не указан"), 8);
        return;
    }
    if (!facts.standard) {
        sheet.line(QStringLiteral("эталон № %1 указан в сеансе, но не внесён в перечень эталонов лаборатории "
                                  "(tk6v-records standard add)")
                       .arg(u(facts.standardSerial)),
                   8);
        return;
    }
    const records::StandardRow& st = *facts.standard;
    const auto due = records::dateOf(st.dueOn);
    const auto opened = records::dateOf(view.session.stamp.at);
    // Compared with the day the session was opened, not with today, so a certificate issued later
    // judges the same way. The due day itself still counts as valid, and without both dates
    // nothing is marked.
    const bool expired = due && opened && *due < *opened;
    const std::vector<QStringList> rows = {
        {QStringLiteral("эталон"), QStringLiteral("значение")},
        {QStringLiteral("наименование"), u(st.name)},
        {QStringLiteral("заводской №"), u(st.serial)},
        {QStringLiteral("свидетельство"), QStringLiteral("№ %1, %2").arg(u(st.certificate), u(st.issuer))},
        {QStringLiteral("поверен"), dayText(st.calibratedOn)},
        {QStringLiteral("действителен до"),
         dayText(st.dueOn) + (expired ? QStringLiteral(" — ПРОСРОЧЕН на дату калибровки") : QString())},
        {QStringLiteral("погрешность"),
         QStringLiteral("± (%1 ppm от значения + %2 В), k = %3")
             .arg(number(st.accuracy.ppm), number(st.accuracy.floorV), number(st.accuracy.coverage))},
    };
    sheet.table({40, 140}, rows, 8);
    sheet.line(QStringLiteral("Прослеживаемость: напряжения заданы эталоном %1 № %2, прослеживаемым к "
                              "государственному первичному эталону единицы электрического напряжения через "
                              "свидетельство о поверке № %3, выданное %4.")
                   .arg(u(st.name), u(st.serial), u(st.certificate), u(st.issuer)),
               8);
}

void conditionsSection(Sheet& sheet, const SessionView& view, const CertificateFacts& facts) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Условия калибровки"), 10, true);
    const records::LabSettings& lab = facts.lab;
    const auto& c = view.conditions;
    // The limits are tested against the full value and not the printed one, so a reading just
    // outside can carry the remark although its rounded figure equals the limit.
    auto value = [](const std::optional<double>& v, const records::Limits& limits, const char* unit) {
        if (!v)
            return QStringLiteral("не записана");
        QString text = fixed("%.1f", *v) + QString::fromUtf8(unit);
        if (!limits.holds(*v))
            text += QStringLiteral(" — вне пределов лаборатории");
        return text;
    };
    // Conditions that were not recorded at all are treated like a single missing value: both reach
    // the lambda as an empty optional.
    sheet.line(QStringLiteral("температура: %1 (пределы лаборатории %2…%3 °C); относительная влажность: %4 "
                              "(пределы %5…%6 %)")
                   .arg(value(c ? c->temperature : std::nullopt, lab.temperature, " °C"))
                   .arg(number(lab.temperature.low), number(lab.temperature.high))
                   .arg(value(c ? c->humidity : std::nullopt, lab.humidity, " %"))
                   .arg(number(lab.humidity.low), number(lab.humidity.high)),
               8);
}

void dueSection(Sheet& sheet, const SessionView& view, const std::vector<ResultLine>& lines,
                const CertificateFacts& facts) {
    // No date comes back when the session does not qualify for one, and the certificate then
    // states that instead of leaving the line out.
    const auto due = nextDueDate(view, lines, facts.intervalMonths);
    sheet.line(due ? QStringLiteral("Следующая калибровка: до %1 (интервал %2 мес.).")
                         .arg(u(records::russianText(*due)))
                         .arg(facts.intervalMonths)
                   : QStringLiteral("Срок следующей калибровки не назначается: калибровка не завершена с "
                                    "результатом «Норма»."),
               9, true);
}

// Draws the whole certificate; the number of sheets it took.
int render(QPdfWriter& writer, const QString& family, const SessionView& view, const CertificateFacts& facts,
           const std::vector<ResultLine>& lines, int pages) {
    QPainter painter;
    // 0 means that nothing was drawn; a drawn certificate has at least one sheet, so the caller
    // can tell the two apart.
    if (!painter.begin(&writer))
        return 0;
    const auto& m = view.module.identity;
    const auto& s = view.session;
    // Inside this function the name stands for the certificate number and hides the number()
    // helper above.
    const QString number = u(facts.number);
    // Created only after begin() has succeeded, as its constructor measures the page and draws the
    // footer.
    Sheet sheet(writer, painter, family, QStringLiteral("Сертификат о калибровке № %1").arg(number), pages);

    sheet.line(facts.lab.name.empty() ? QStringLiteral("лаборатория не названа (lab_name в records.conf)")
                                      : u(facts.lab.name),
               10, true, Qt::AlignHCenter);
    if (!facts.lab.address.empty())
        sheet.line(u(facts.lab.address), 8, false, Qt::AlignHCenter);
    sheet.gap(3);
    sheet.line(QStringLiteral("СЕРТИФИКАТ О КАЛИБРОВКЕ № %1").arg(number), 14, true, Qt::AlignHCenter);
    if (!facts.replaces.empty())
        sheet.line(QStringLiteral("взамен сертификата № %1").arg(u(facts.replaces)), 9, false, Qt::AlignHCenter);
    sheet.line(adjusted(view) ? QStringLiteral("калибровка с регулировкой: коэффициенты усиления записаны в модуль")
                              : QStringLiteral("калибровка без регулировки: коэффициенты модуля не изменялись"),
               9, true, Qt::AlignHCenter);
    sheet.line(QStringLiteral("мезонинного модуля ТК6В, четырёхканального измерителя напряжения "
                              "(диапазоны 0,1 В, 1 В, 10 В)"),
               9, false, Qt::AlignHCenter);
    sheet.gap(4);
    const std::vector<QStringList> about = {
        {QStringLiteral("сведения"), QStringLiteral("значение")},
        {QStringLiteral("модуль"), u(moduleTitle(m))},
        {QStringLiteral("заводской (инв.) №"),
         facts.moduleNumber.empty() ? QStringLiteral("не присвоен") : u(facts.moduleNumber)},
        {QStringLiteral("носитель"),
         QStringLiteral("%1; крейт %2, слот %3").arg(u(m.resource)).arg(m.crateLA).arg(m.slot)},
        {QStringLiteral("стенд"), u(view.module.bench)},
        {QStringLiteral("оператор"), u(s.stamp.user)},
        {QStringLiteral("начало сеанса"), u(readableTime(s.stamp.at))},
        {QStringLiteral("окончание сеанса"),
         s.closedAt.empty() ? QStringLiteral("не закрыт") : u(readableTime(s.closedAt))},
        {QStringLiteral("программа"), QStringLiteral("p_tk6v %1; библиотека vortk6v_math, CRC32 %2")
                                          .arg(u(s.stamp.programVersion), u(s.stamp.mathCrc))},
        {QStringLiteral("сертификат выдан"),
         QStringLiteral("%1, %2").arg(u(readableTime(facts.issuedAt)), u(facts.issuedBy))},
    };
    sheet.table({40, 140}, about, 8);
    standardSection(sheet, view, facts);
    conditionsSection(sheet, view, facts);
    // The source is tested first: when the set came from the driver, the EEPROM was not read, and
    // calling it blank would be a claim about something unknown. Only after that does an image
    // without coefficients count as blank.
    if (view.asFoundSource == records::AsFoundSource::Driver)
        coefficientTable(sheet,
                         QStringLiteral("Коэффициенты усиления до калибровки (рабочий набор драйвера: "
                                        "EEPROM при открытии не прочитан)"),
                         &s.asFound);
    else if (!records::holdsCoefficients(s.asFound))
        asFoundBlank(sheet);
    else
        coefficientTable(sheet, QStringLiteral("Коэффициенты усиления до калибровки (как найдены в EEPROM)"),
                         &s.asFound);
    // The optional becomes a pointer into the session, or null when nothing was written, which the
    // table function turns into its own sentence.
    coefficientTable(sheet, QStringLiteral("Коэффициенты усиления после калибровки (как оставлены)"),
                     s.asLeft ? &*s.asLeft : nullptr);
    resultsTable(sheet, view, lines);
    // The flag comes from the same facts that resultLines was given, which keeps the indices into
    // the budget parts right.
    budgetTable(sheet, lines, facts.standard.has_value());
    sheet.gap(2);
    sheet.line(u(decisionRuleText(facts.lab.rule)), 8);
    sheet.gap(1);
    sheet.line(u(conclusionText(view, lines)), 9, true);
    dueSection(sheet, view, lines, facts);
    plots(sheet, painter, view);
    checks(sheet, view);
    chainLine(sheet, view);
    signatures(sheet);
    // Finishes the PDF on the writer's device; the bytes are complete only after this.
    painter.end();
    return sheet.page();
}

// Must run before a painter begins on the writer. Both passes go through here, so they share page
// size and resolution and break the pages at the same places.
void setUp(QPdfWriter& writer, const CertificateFacts& facts) {
    writer.setResolution(kDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Сертификат о калибровке № %1").arg(u(facts.number)));
    writer.setCreator(QStringLiteral("tk6v-records"));
}

} // namespace

bool writeCertificate(const SessionView& view, const CertificateFacts& facts, const std::string& file,
                      std::string& error, std::string* sha256) {
    // Done before any drawing, since every measurement depends on the font; error already holds
    // the reason when the name is empty.
    const QString family = loadFont(error);
    if (family.isEmpty())
        return false;
    // Worked out once and used by both passes, so they lay out the same rows.
    const std::vector<ResultLine> lines = resultLines(view, facts);
    // Laid out once to count the sheets, then drawn with "Лист x из y".
    int pages = 0;
    {
        // This output is thrown away; only the count is kept. The total of 0 in its footers does
        // not disturb the layout, because the footer sits in a fixed box outside the content.
        QBuffer counting;
        counting.open(QIODevice::WriteOnly);
        QPdfWriter writer(&counting);
        setUp(writer, facts);
        pages = render(writer, family, view, facts, lines, 0);
    }
    // Drawn in memory, then put in place whole: a full disk leaves no torn or
    // empty file behind.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the writer before the buffer is read below.
        QPdfWriter writer(&pdf);
        setUp(writer, facts);
        // A count of 0 means that the first pass failed. If the second gives another number, the
        // total printed in the footers would be wrong, so the certificate is refused and the file
        // stays untouched.
        if (pages == 0 || render(writer, family, view, facts, lines, pages) != pages) {
            error = "cannot draw the certificate " + file;
            return false;
        }
    }
    const QByteArray& bytes = pdf.data();
    // Taken over the very bytes that are written. It is filled in before the file is replaced, so
    // the caller must look at the return value before using it.
    if (sha256 != nullptr)
        *sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    return tk6v::os::replaceFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                 error);
}

} // namespace tk6v::recordstool
