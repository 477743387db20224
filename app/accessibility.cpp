/*
 * Registers a Qt accessibility factory that gives chosen widgets interfaces of their own.
 * Focusable pressables become buttons or page tabs with a press action, the gauge becomes a
 * progress bar with a value, and the report pane becomes read-only text. Widgets picked by class
 * or object name become containers that list only their shown children. Factory tries these cases
 * in that order and returns null otherwise. ShownChildren rebuilds its child list on every call,
 * so childCount, child and indexOfChild agree only while visibility does not change between calls.
 */
#include "app/accessibility.h"

#include "app/qt_ports.h"
#include "graphics/ui/pressable.h"
#include "reception/ui/rich_text_pane.h"

#include <QAccessibleWidget>

#include <QWidget>
#include <algorithm>

namespace {

// A child counts only when it is not a top-level window of its own, is not hidden, and has not
// been marked hidden from screen readers.
bool Shown(const QWidget* child) {
    return !child->isWindow() && !child->isHidden() && !HiddenFromScreenReaders(child);
}

// A container whose children are the widgets on screen, in their order.
class ShownChildren : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return static_cast<int>(Children().size()); }
    // The list is rebuilt for each call; an index outside it, such as 3 with three shown children,
    // gives null.
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        // A child whose object is not a widget, or is not among the shown children, gives -1 from
        // indexOf.
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // Keeps the direct children in their QObject order and skips non-widgets and those Shown
    // rejects.
    QList<QWidget*> Children() const {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children())
            if (auto* child = qobject_cast<QWidget*>(object); child && Shown(child))
                shown.append(child);
        return shown;
    }
};

// A picture or caption that acts as a button.
class PressableInterface final : public ShownChildren {
public:
    // The role handed to the base is read once here; role() asks the pressable again on every
    // call.
    PressableInterface(QWidget* widget, IPressable& pressable)
        : ShownChildren(widget, pressable.PressRole()), pressable_(pressable) {}

    // No children are reported, so a picture or caption inside is not read a second time.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessible::Role role() const override { return pressable_.PressRole(); }

    // Without an accessible name, the widget's text property is spoken as its name.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property("text").toString();
        return ShownChildren::text(t);
    }
    // Only page tabs get the selectable flag, with selected following the pressable's Current.
    QAccessible::State state() const override {
        QAccessible::State s = ShownChildren::state();
        if (pressable_.PressRole() == QAccessible::PageTab) {
            s.selectable = true;
            s.selected = pressable_.Current();
        }
        return s;
    }
    QStringList actionNames() const override {
        QStringList names = ShownChildren::actionNames();
        // The press action is put ahead of whatever actions the base reports.
        names.prepend(pressAction());
        return names;
    }
    // Any other action name goes to the base implementation.
    void doAction(const QString& name) override {
        if (name == pressAction())
            pressable_.Press();
        else
            ShownChildren::doAction(name);
    }

private:
    IPressable& pressable_;
};

// The progress gauge: a progress bar whose value is its position.
class GaugeInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeInterface(TGauge* gauge)
        : QAccessibleWidget(gauge, QAccessible::ProgressBar), gauge_(gauge) {}

    // Value-interface queries get this object, so position, maximum and minimum can be read.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The value text is the gauge's percent with a sign, so 42 gives "42%", while currentValue
    // gives the raw position.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QStringLiteral("%1%").arg(gauge_->Percent());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return gauge_->Position(); }
    // Values set through accessibility are ignored, so the gauge stays read-only.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return gauge_->Max(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TGauge* gauge_;
};

// The report pane: read-only text of many lines, read through the text interface.
class ReportInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Given the editable-text role so it is read as text, while state() marks it read-only,
    // multi-line and not editable.
    explicit ReportInterface(TRichTextPane* pane)
        : QAccessibleWidget(pane, QAccessible::EditableText), pane_(pane) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.editable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return pane_->PlainText();
        return QAccessibleWidget::text(t);
    }

    // There is never a selection or a cursor: queries report empty ranges at 0 and setters do
    // nothing.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Start is clamped to 0..length, and end to start..length, with a negative end meaning the end
    // of the text. With length 10, start 4 and end -1 give characters 4 to 9, and start 12 gives
    // an empty string.
    QString text(int start, int end) const override {
        const QString all = pane_->PlainText();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size())
                      : std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(pane_->PlainText().size()); }
    // No geometry is given: character rectangles are empty and no offset is found at a point.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes are given; the range collapses to the offset asked for.
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    TRichTextPane* pane_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    // dynamic_cast is used because IPressable is reached as a plain interface. A pressable that
    // takes no focus falls through to the later checks.
    if (auto* pressable = dynamic_cast<IPressable*>(object);
        pressable && widget->focusPolicy() != Qt::NoFocus)
        return new PressableInterface(widget, *pressable);
    if (auto* gauge = qobject_cast<TGauge*>(object))
        return new GaugeInterface(gauge);
    if (auto* pane = qobject_cast<TRichTextPane*>(object))
        return new ReportInterface(pane);
    // The window and the sheets of the pages without a tab hold controls of pages not shown.
    if (className == QLatin1String("TFormMain") || widget->objectName() == QLatin1String("Form1") ||
        widget->objectName().startsWith(QLatin1String("TabSheet_")))
        return new ShownChildren(widget,
                                 widget->isWindow() ? QAccessible::Window : QAccessible::Client);
    // Other objects get null here.
    return nullptr;
}

} // namespace

// A static flag makes repeated calls return without installing the factory again.
void InstallAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}
