/*
 * Turns each ControlLayout into a Qt widget and implements the Window calls that change a
 * control's text, check mark, enabled state and alert mark or read its check mark. MakeControl
 * picks the widget class by kind, then sets the object name and geometry. The Window methods find
 * a control by name through Impl::Control and dispatch on its class with qobject_cast. A name that
 * is unknown, or that belongs to a window that is not open, yields null, so those calls do nothing
 * and Checked gives false.
 */
#include "platform/window/qt/QtControls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <utility>

#include "platform/window/WindowRules.h"
#include "platform/window/qt/QtText.h"
#include "platform/window/qt/QtWindow.h"

namespace qelvo::platform::window::detail {

namespace {

// Reports a left mouse button press on the control it watches; the press goes on as usual.
class PressFilter : public QObject {
  public:
    explicit PressFilter(std::function<void()> onPress, QObject* parent)
        : QObject(parent), onPress_(std::move(onPress)) {}

  protected:
    // The base filter returns false for a plain QObject, so the press still reaches the control
    // after onPress_ has run.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onPress_;
};

// The return after the switch covers a value outside the three enumerators.
QFrame::Shape FrameShape(Border border) {
    switch (border) {
        case Border::kNone:
            return QFrame::NoFrame;
        case Border::kSingle:
            return QFrame::Box;
        case Border::kSunken:
            return QFrame::StyledPanel;
    }
    return QFrame::NoFrame;
}

// setColor without a colour group sets every group, so the box keeps this text colour and white
// background when disabled or inactive too.
void StyleEditBox(QWidget* box, const ControlLayout& layout) {
    QPalette palette = box->palette();
    const QColor text(layout.textColor.red, layout.textColor.green, layout.textColor.blue);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
}

// A single-line box becomes a QLineEdit and a multi-line one a QPlainTextEdit. maxLength and
// digitsOnly apply only to the single-line kind, and a maxLength of zero or less leaves Qt's own
// limit.
QWidget* MakeEditBox(const ControlLayout& layout, const QString& text, QWidget* parent) {
    if (!layout.multiLine) {
        auto* box = new QLineEdit(text, parent);
        box->setFrame(layout.border != Border::kNone);
        box->setReadOnly(layout.readOnly);
        if (layout.maxLength > 0)
            box->setMaxLength(layout.maxLength);
        if (layout.digitsOnly)
            box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
        return box;
    }
    auto* box = new QPlainTextEdit(text, parent);
    // Lines wrap at the box's width, between words where possible and anywhere otherwise, so no
    // line is ever wider than the box.
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(layout.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                             : Qt::ScrollBarAlwaysOff);
    box->setFrameShape(FrameShape(layout.border));
    box->setFrameShadow(layout.border == Border::kSunken ? QFrame::Sunken : QFrame::Plain);
    if (layout.border == Border::kSingle)
        box->setLineWidth(1);
    box->setReadOnly(layout.readOnly);
    return box;
}

}  // namespace

QWidget* MakeControl(const ControlLayout& layout, QWidget* parent) {
    const QString text = FromGbk(layout.text);
    QWidget* control = nullptr;
    switch (layout.kind) {
        case ControlKind::kLabel: {
            auto* label = new QLabel(text, parent);
            // Plain text format keeps layout text from being read as rich-text markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);  // as a Win32 static control wraps at its width
            control = label;
            break;
        }
        // Here a hyperlink only gets its look: underlined, blue, with a hand cursor; its presses
        // are reported through WatchPresses like any control's.
        case ControlKind::kHyperlink: {
            auto* link = new QLabel(text, parent);
            link->setTextFormat(Qt::PlainText);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            QPalette palette = link->palette();
            palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
            link->setPalette(palette);
            link->setCursor(Qt::PointingHandCursor);
            control = link;
            break;
        }
        case ControlKind::kButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // Enter must not press a button
            control = button;
            break;
        }
        case ControlKind::kCheckBox:
            control = new QCheckBox(text, parent);
            break;
        // Only edit boxes get the layout's text colour; the other kinds keep the toolkit's
        // palette.
        case ControlKind::kEditBox:
            control = MakeEditBox(layout, text, parent);
            StyleEditBox(control, layout);
            break;
    }
    // The geometry is the layout's pixels exactly as given; nothing here scales them for DPI.
    control->setObjectName(FromGbk(layout.name));
    control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    return control;
}

// The filter is parented to the control, so it is deleted along with it.
void WatchPresses(QWidget* control, std::function<void()> onPress) {
    control->installEventFilter(new PressFilter(std::move(onPress), control));
}

}  // namespace qelvo::platform::window::detail

namespace qelvo::platform::window {

// The stored text uses LF only: "a\r\nb" and "a\rb" both become "a\nb" before the GBK decode. The
// casts are tried in the order shown, and any other control, or none, is left unchanged.
void Window::SetText(std::string_view controlName, std::string_view text) {
    QWidget* control = impl_->Control(controlName);
    const QString value = detail::FromGbk(WithLineBreaks(text, "\n"));
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        box->setPlainText(value);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
}

// Also false for a missing control or one that is not a check box.
bool Window::Checked(std::string_view controlName) const {
    auto* box = qobject_cast<QCheckBox*>(impl_->Control(controlName));
    return box && box->isChecked();
}

void Window::SetChecked(std::string_view controlName, bool checked) {
    if (auto* box = qobject_cast<QCheckBox*>(impl_->Control(controlName)))
        box->setChecked(checked);
}

void Window::SetEnabled(std::string_view controlName, bool enabled) {
    if (QWidget* control = impl_->Control(controlName))
        control->setEnabled(enabled);
}

// Marks a control with red text and a tool tip, or removes the mark when tip is empty.
void Window::SetAlert(std::string_view controlName, std::string_view tip) {
    QWidget* control = impl_->Control(controlName);
    if (!control)
        return;
    // The control's own palette comes back when the mark goes.
    static const char* const kOwnPalette = "qelvoOwnPalette";
    if (!control->property(kOwnPalette).isValid())
        control->setProperty(kOwnPalette, QVariant::fromValue(control->palette()));
    QPalette palette = control->property(kOwnPalette).value<QPalette>();
    if (!tip.empty()) {
        // Both roles are set because labels draw with WindowText and buttons with ButtonText.
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
    }
    control->setPalette(palette);
    control->setToolTip(detail::FromGbk(tip));
}

}  // namespace qelvo::platform::window
