/*
 * Draws a chart model in a widget and turns mouse input into panning and clicks. Draw paints the
 * background, then the axes with labels, grid lines and titles, then each series clipped to the
 * plot area, and lastly the value marks, which may reach outside it. PlotRect derives the plot
 * area from the fonts and the widget size. PositionOf and ValueAt map between values and pixels
 * through that area and ShownLeftRange. Draw records the look in look_ so that LineBatch and
 * DrawAxes choose screen or paper colours. A right-button drag shifts the bottom range; a
 * left-button click emits the chart value under the cursor.
 */
#include "reception/ui/wave_chart.h"

#include "reception/ui/rich_text_pane.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kTrackBarHeight = 20; // the track bar lies along the chart's bottom edge
constexpr int kMargin = 4;
constexpr int kTopMargin = 26; // room for the save button and the marks of the top line
constexpr int kRightMargin = 16;
// Length of an axis tick in pixels; labels also sit this far beyond the plot edge.
constexpr int kTick = 4;
constexpr double kClickSlop = 4; // pixels a press may move and still be a click

// Decimals enough to tell steps apart: step 0.05 gives -log10 = 1.301, ceil 2. For step 0.1 the
// 1e-9 keeps the exact 1 from rounding up to 2 decimals. The result is clamped to 0..6, and steps
// of 1 or more get 0.
int DecimalsOf(double step) {
    return step >= 1 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

QString Text(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Lines of one colour drawn together.
class LineBatch {
public:
    // Gathers segments while the colour stays the same and draws them with one drawLines call. A
    // new colour flushes what came before, and the destructor flushes the rest, so callers may
    // return straight after an Add. The first Add never draws anything, because the list is still
    // empty whatever colour_ holds.
    LineBatch(QPainter& painter, Qt::PenStyle style, TWaveChart::Look look)
        : painter_(painter), style_(style), look_(look) {}
    ~LineBatch() { Flush(); }
    void Add(const QPointF& a, const QPointF& b, std::uint32_t colour) {
        if (colour != colour_)
            Flush();
        colour_ = colour;
        lines_.emplace_back(a, b);
    }
    void Flush() {
        if (lines_.empty())
            return;
        // Shown applies the paper remapping, so the series colours follow look_.
        painter_.setPen(QPen(TWaveChart::Shown(colour_, look_), 1, style_));
        painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        lines_.clear();
    }

private:
    QPainter& painter_;
    Qt::PenStyle style_;
    TWaveChart::Look look_;
    std::uint32_t colour_ = 0;
    std::vector<QLineF> lines_;
};

} // namespace

TWaveChart::TWaveChart(QWidget* parent) : QWidget(parent) {
    // Draw fills the whole rectangle before drawing anything else, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    labelFont_ = font();
    labelFont_.setPointSize(8);
    titleFont_ = font();
    titleFont_.setPointSize(10);
}

void TWaveChart::SetModel(ChartModel* model) {
    // A null model is allowed: Draw then paints plain white and the mapping methods return the
    // origin.
    model_ = model;
    update();
}

std::pair<double, double> TWaveChart::ShownLeftRange() const {
    if (!model_)
        return {0, 1};
    auto [low, high] = model_->LeftRange();
    // The negated test also catches an inverted range. For example, low = high = 3 becomes
    // 2.5..3.5, so PositionOf never divides by a zero span.
    if (!(high > low)) {
        // A flat curve: open the range around it so that it and its marker lines show.
        low -= 0.5;
        high = low + 1;
    }
    return {low, high};
}

QRect TWaveChart::PlotRect() const {
    const QFontMetrics labels(labelFont_);
    const QFontMetrics titles(titleFont_);
    // The label column must fit "00.0" and both range ends at one decimal, so the plot's left edge
    // moves as the range's labels widen.
    int labelWidth = labels.horizontalAdvance(QStringLiteral("00.0"));
    if (model_) {
        const auto [low, high] = ShownLeftRange();
        const char16_t separator = QLocale().decimalPoint().at(0).unicode();
        for (const double v : {low, high})
            labelWidth = std::max(labelWidth,
                                  labels.horizontalAdvance(Text(FormatDecimal(v, 1, separator))));
    }
    // Leaves room at the left for the rotated title, the widest label, the tick and a 2 px gap. At
    // the bottom it leaves room for the track bar, the title, the labels and the tick.
    const int left = kMargin + titles.height() + kMargin + labelWidth + kTick + 2;
    const int bottom =
        height() - kTrackBarHeight - kMargin - titles.height() - labels.height() - kTick;
    return QRect(QPoint(left, kTopMargin), QPoint(width() - kRightMargin, bottom));
}

QPointF TWaveChart::ValueAt(QPointF position) const {
    const QRect plot = PlotRect();
    // Plots under 2 px are refused, since the mapping divides by width - 1 and height - 1.
    if (!model_ || plot.width() < 2 || plot.height() < 2)
        return {};
    const double xmin = model_->Bottom.Minimum;
    const double xmax = model_->Bottom.Maximum;
    const auto [ymin, ymax] = ShownLeftRange();
    // Inverse of PositionOf, with y flipped because pixel y grows downwards. For a plot with left
    // 50, width 201 and range 0..100, x = 150 maps to 100 * 100 / 200 = 50.
    return {xmin + (position.x() - plot.left()) * (xmax - xmin) / (plot.width() - 1),
            ymin + (plot.bottom() - position.y()) * (ymax - ymin) / (plot.height() - 1)};
}

QPointF TWaveChart::PositionOf(double x, double y) const {
    const QRect plot = PlotRect();
    if (!model_)
        return {};
    const double xmin = model_->Bottom.Minimum;
    const double xmax = model_->Bottom.Maximum;
    const auto [ymin, ymax] = ShownLeftRange();
    // An empty bottom range puts every x at plot.left() rather than dividing by zero.
    const double xs = xmax > xmin ? (plot.width() - 1) / (xmax - xmin) : 0;
    return {plot.left() + (x - xmin) * xs,
            plot.bottom() - (y - ymin) * (plot.height() - 1) / (ymax - ymin)};
}

QColor TWaveChart::Shown(std::uint32_t colour, Look look) {
    // The paper look turns the light-on-navy screen colours into dark-on-white ones. Other
    // colours, and the screen look, go through ColourOf.
    if (look == Look::Paper) {
        switch (colour) {
        case 0xFFFFFF: // labels
            return QColor(20, 20, 20);
        case 0x00FFFF: // titles, minimum and maximum lines
            return QColor(150, 95, 0);
        case 0x512102: // the page's navy background
            return QColor(Qt::white);
        default:
            break;
        }
    }
    return ColourOf(colour);
}

QImage TWaveChart::RenderImage(Look look) const {
    QImage image(size(), QImage::Format_RGB32);
    // The image is filled with white before Draw paints on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    Draw(painter, look);
    return image;
}

void TWaveChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
}

void TWaveChart::Draw(QPainter& painter, Look look) const {
    // Kept in a member so DrawAxes and DrawSeries read the same look without passing it on.
    look_ = look;
    painter.fillRect(rect(), model_ ? Colour(model_->Background) : QColor(Qt::white));
    if (!model_)
        return;
    const QRect plot = PlotRect();
    if (plot.width() < 2 || plot.height() < 2)
        return;
    DrawAxes(painter, plot);
    for (const ChartSeries& series : model_->Series)
        DrawSeries(painter, plot, series);
    // The series were clipped to the plot, but marks may stand outside it, so clipping is turned
    // off first.
    painter.setClipping(false);
    for (const ChartSeries& series : model_->Series)
        if (series.MarksVisible)
            DrawMarks(painter, series);
}

void TWaveChart::DrawAxes(QPainter& painter, const QRect& plot) const {
    const ChartAxis& bottom = model_->Bottom;
    const ChartAxis& left = model_->Left;
    const QFontMetrics labels(labelFont_);
    const QFontMetrics titles(titleFont_);
    const char16_t separator = QLocale().decimalPoint().at(0).unicode();
    const bool paper = look_ == Look::Paper;
    const QColor axisColour = paper ? QColor(60, 60, 60) : QColor(160, 176, 200);
    const QColor gridColour = paper ? QColor(190, 190, 190) : QColor(90, 110, 140);

    // Bottom axis: labels, grid and title.
    const double xmin = bottom.Minimum;
    const double xmax = bottom.Maximum;
    if (xmax > xmin) {
        // Each bottom label gets seven digits' width plus 16 px; the plot width divided by that,
        // at least 2, is the label count passed to NiceStep.
        const int slot = labels.horizontalAdvance(QStringLiteral("0000000")) + 16;
        const double step =
            NiceStep(xmax - xmin, std::max(2, plot.width() / slot), bottom.Increment);
        const int decimals = DecimalsOf(step);
        painter.setFont(labelFont_);
        // Starts at the first multiple of step at or above xmin; xmin = 10 and step = 5 give
        // ceil(2 - 1e-9) * 5 = 10. The tolerances keep bounds that are multiples despite rounding.
        for (double v = std::ceil(xmin / step - 1e-9) * step; v <= xmax + step * 1e-9; v += step) {
            const double x = PositionOf(v, 0).x();
            if (bottom.Grid) {
                painter.setPen(QPen(gridColour, 1, Qt::DotLine));
                painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
            painter.setPen(axisColour);
            painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTick));
            const QString text = Text(FormatDecimal(v, decimals, separator));
            const int w = labels.horizontalAdvance(text);
            painter.setPen(Colour(bottom.LabelColour));
            // The label is centred under its tick, with its baseline one ascent below the tick's
            // end.
            painter.drawText(QPointF(x - w / 2.0, plot.bottom() + kTick + labels.ascent()), text);
        }
    }
    painter.setFont(titleFont_);
    painter.setPen(Colour(bottom.TitleColour));
    const QString bottomTitle = Text(bottom.Title);
    painter.drawText(QPointF(plot.center().x() - titles.horizontalAdvance(bottomTitle) / 2.0,
                             plot.bottom() + kTick + labels.height() + titles.ascent()),
                     bottomTitle);

    // Left axis: labels (grid only when asked for) and the title read upwards.
    const auto [ymin, ymax] = ShownLeftRange();
    const double ystep =
        NiceStep(ymax - ymin, std::max(1, plot.height() / (labels.height() + 8)), left.Increment);
    const int ydecimals = DecimalsOf(ystep);
    painter.setFont(labelFont_);
    for (double v = std::ceil(ymin / ystep - 1e-9) * ystep; v <= ymax + ystep * 1e-9; v += ystep) {
        // Only the y coordinate is used, so any x will do here.
        const double y = PositionOf(xmin, v).y();
        if (left.Grid) {
            painter.setPen(QPen(gridColour, 1, Qt::DotLine));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setPen(axisColour);
        painter.drawLine(QPointF(plot.left() - kTick, y), QPointF(plot.left(), y));
        const QString text = Text(FormatDecimal(v, ydecimals, separator));
        painter.setPen(Colour(left.LabelColour));
        // The label is right-aligned 2 px left of the tick and roughly centred on the tick's
        // height.
        painter.drawText(QPointF(plot.left() - kTick - 2 - labels.horizontalAdvance(text),
                                 y + labels.ascent() / 2.0 - 1),
                         text);
    }
    painter.save();
    painter.setFont(titleFont_);
    painter.setPen(Colour(left.TitleColour));
    const QString leftTitle = Text(left.Title);
    // After the move and the quarter turn the title reads upwards, centred on the plot's middle
    // height.
    painter.translate(kMargin + titles.ascent(), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QPointF(-titles.horizontalAdvance(leftTitle) / 2.0, 0), leftTitle);
    painter.restore();

    // The axis lines are drawn last, so they cover the grid lines' ends.
    painter.setPen(axisColour);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
}

void TWaveChart::DrawSeries(QPainter& painter, const QRect& plot, const ChartSeries& series) const {
    const std::size_t count = series.Count();
    if (count == 0)
        return;
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, false);
    LineBatch batch(painter, series.Pen == ChartPen::Dash ? Qt::DashLine : Qt::SolidLine, look_);
    // A lone point is drawn as a zero-length segment.
    if (count == 1) {
        const QPointF p = PositionOf(series.X(0), series.Y(0));
        batch.Add(p, p, series.Colour(0));
        return;
    }
    // Unsorted series, and those with at most two points per pixel column, are drawn segment by
    // segment. A plot 500 px wide draws up to 1000 points this way.
    if (!series.SortedByX() || count <= static_cast<std::size_t>(2 * plot.width())) {
        // Few points: the line through every one, each piece in the colour of its end.
        for (std::size_t i = 1; i < count; ++i)
            batch.Add(PositionOf(series.X(i - 1), series.Y(i - 1)),
                      PositionOf(series.X(i), series.Y(i)), series.Colour(i));
        return;
    }
    // Many points: per pixel column a line from the lowest to the highest, joined to the
    // column before by a line from its last point to this column's first.
    std::vector<ChartColumn> columns;
    std::ptrdiff_t before = -1;
    std::ptrdiff_t after = -1;
    // before and after come back as point indices or stay -1. When set, the curve is joined from
    // point before to the first used column and from the last one to point after.
    ComputeChartColumns(series, model_->Bottom.Minimum, model_->Bottom.Maximum, plot.width(),
                        columns, before, after);
    // Same mapping as PositionOf, but computed once instead of through PlotRect for every point.
    const double yscale = (plot.height() - 1) / (ShownLeftRange().second - ShownLeftRange().first);
    const double ymin = ShownLeftRange().first;
    const auto py = [&](double y) { return plot.bottom() - (y - ymin) * yscale; };
    bool havePrevious = before >= 0;
    QPointF previous = havePrevious ? PositionOf(series.X(static_cast<std::size_t>(before)),
                                                 series.Y(static_cast<std::size_t>(before)))
                                    : QPointF();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ChartColumn& column = columns[static_cast<std::size_t>(c)];
        // Empty columns are skipped; the next used column joins back to the last point, bridging
        // the gap.
        if (!column.Used)
            continue;
        const double x = plot.left() + c;
        if (havePrevious)
            batch.Add(previous, QPointF(x, py(column.First)), column.Colour);
        batch.Add(QPointF(x, py(column.Low)), QPointF(x, py(column.High)), column.Colour);
        previous = QPointF(x, py(column.Last));
        havePrevious = true;
    }
    if (after >= 0 && havePrevious) {
        const ChartPoint next = series.At(static_cast<std::size_t>(after));
        batch.Add(previous, PositionOf(next.x, next.y), next.colour);
    }
}

void TWaveChart::DrawMarks(QPainter& painter, const ChartSeries& series) const {
    const QFontMetrics labels(labelFont_);
    const char16_t separator = QLocale().decimalPoint().at(0).unicode();
    painter.setFont(labelFont_);
    const ChartAxis& bottom = model_->Bottom;
    for (std::size_t i = 0; i < series.Count(); ++i) {
        const ChartPoint p = series.At(i);
        // Only points inside the bottom range get a mark.
        if (p.x < bottom.Minimum || p.x > bottom.Maximum)
            continue; // only the marks of the points on the page
        const QPointF at = PositionOf(p.x, p.y);
        const QString text = Text(FormatDecimal(p.y, 3, separator));
        const double w = labels.horizontalAdvance(text) + 6;
        const double h = labels.height() + 2;
        // Beside its point, yet whole inside the chart.
        const QRectF box(std::clamp(at.x() - w / 2, 0.0, std::max(0.0, width() - w)),
                         std::clamp(at.y() - 8 - h, 0.0, std::max(0.0, height() - h)), w, h);
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(at, QPointF(std::clamp(at.x(), box.left(), box.right()), box.bottom()));
        painter.setPen(QColor(128, 128, 128));
        painter.setBrush(QColor(255, 255, 196));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    // The brush is reset so later drawing on this painter is not filled.
    painter.setBrush(Qt::NoBrush);
}

void TWaveChart::mousePressEvent(QMouseEvent* event) {
    // A right press starts a pan from the current range; a left press is remembered so the release
    // can tell whether it was a click.
    if (event->button() == Qt::RightButton && model_) {
        panning_ = true;
        panStartX_ = event->position().x();
        panStartMin_ = model_->Bottom.Minimum;
        panStartMax_ = model_->Bottom.Maximum;
    } else if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPosition_ = event->position();
    }
}

void TWaveChart::mouseMoveEvent(QMouseEvent* event) {
    if (!panning_ || !model_)
        return;
    const QRect plot = PlotRect();
    if (plot.width() < 2)
        return;
    // Measured from the range at the press, so each move places the range afresh rather than
    // adding up. With 0..200 over 201 px, dragging right 10 px gives -10..190.
    const double perPixel = (panStartMax_ - panStartMin_) / (plot.width() - 1);
    const double shift = -(event->position().x() - panStartX_) * perPixel;
    model_->SetBottomRange(panStartMin_ + shift, panStartMax_ + shift);
    update();
    emit panned();
}

void TWaveChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right release ends panning whether or not a pan started.
        panning_ = false;
        return;
    }
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    const QPointF moved = event->position() - pressPosition_;
    // A drag of more than kClickSlop px, or a release outside the widget, is not a click.
    if (std::hypot(moved.x(), moved.y()) > kClickSlop || !rect().contains(event->pos()))
        return;
    const QPointF value = ValueAt(event->position());
    emit clicked(value.x(), value.y());
}
