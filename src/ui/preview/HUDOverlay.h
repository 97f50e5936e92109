#pragma once

#include <QWidget>

struct SourceItem;

// The heads-up chip in the preview's top-left corner, 11 points in from
// both edges: "name · 320×180 · 25p · H.264" (" VFR" after the rate of a
// variable-rate clip, which also carries a tooltip). The text is never
// translated. Sized to its text; the pane places it.
class HUDOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 11;

    explicit HUDOverlay(QWidget* parent = nullptr);

    void setItem(const SourceItem& item);
    QString text() const { return text_; }
    // The chip's text for a source.
    static QString infoChip(const SourceItem& item);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
