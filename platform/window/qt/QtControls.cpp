#include "platform/window/qt/QtControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>

#include "platform/window/qt/QtText.h"

namespace qelvo::platform::window::detail {

namespace {

// Reports a left mouse button press on the control it watches; the press goes on as usual.
class PressFilter : public QObject {
  public:
    explicit PressFilter(std::function<void()> onPress, QObject* parent)
        : QObject(parent), onPress_(std::move(onPress)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onPress_;
};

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

void StyleEditBox(QWidget* box, const ControlLayout& layout) {
    QPalette palette = box->palette();
    const QColor text(layout.textColor.red, layout.textColor.green, layout.textColor.blue);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
}

QWidget* MakeEditBox(const ControlLayout& layout, const QString& text, QWidget* parent) {
    if (!layout.multiLine) {
        auto* box = new QLineEdit(text, parent);
        box->setFrame(layout.border != Border::kNone);
        box->setReadOnly(layout.readOnly);
        return box;
    }
    auto* box = new QPlainTextEdit(text, parent);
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
            label->setTextFormat(Qt::PlainText);
            control = label;
            break;
        }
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
        case ControlKind::kEditBox:
            control = MakeEditBox(layout, text, parent);
            StyleEditBox(control, layout);
            break;
    }
    control->setObjectName(FromGbk(layout.name));
    control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    return control;
}

void WatchPresses(QWidget* control, std::function<void()> onPress) {
    control->installEventFilter(new PressFilter(std::move(onPress), control));
}

}  // namespace qelvo::platform::window::detail
