/*
 * Paints a rounded background and stacks a separate child above the content to draw the outline.
 * Both take their shape from the panel's radius, and the outline child follows the panel's size on
 * each resize. It is raised again when new content is added, because a newly parented child goes
 * on top of its siblings.
 */
#include "ui/controls/Panel.h"

#include "store/ThemeStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// The border lies over the panel's content, so it is a child of its own that
// stays on top and lets every click through.
class PanelBorder : public QWidget {
public:
    explicit PanelBorder(Panel* panel) : QWidget(panel), panel_(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!panel_->drawsBorder())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inside the outline: the stroke is inset by half its width.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The inset path needs a radius smaller by the same half point to stay concentric: 13
        // becomes 12.5. A radius below 0.5 is held at 0.
        const double radius = std::max(0.0, panel_->radius() - 0.5);
        painter.setPen(QPen(T::line(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, radius, radius);
    }

private:
    Panel* panel_;
};

Panel::Panel(double radius, bool border, QWidget* parent)
    : QWidget(parent), radius_(radius), border_(border), borderView_(new PanelBorder(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

bool Panel::drawsBorder() const
{
    return border_ && qEnvironmentVariable("NOBORDER") != QLatin1String("1");
}

void Panel::setContent(QWidget* content)
{
    if (content_ == content)
        return;
    // The old content is destroyed at once, so pointers to it are dead after this call. content_
    // is a QPointer and reads null if the widget was already destroyed elsewhere.
    delete content_;
    content_ = content;
    if (content != nullptr) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
    borderView_->raise();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::panel());
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    borderView_->setGeometry(rect());
    borderView_->raise();
}
