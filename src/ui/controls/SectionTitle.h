#pragma once

#include <QWidget>

#include <optional>

// A section heading: the title, a thin rule filling the rest of the width
// and, when given, a small monospaced note after the rule. Texts are shown
// as given (callers look them up).
class SectionTitle : public QWidget {
    Q_OBJECT

public:
    explicit SectionTitle(const QString& text, std::optional<QString> trailing = std::nullopt,
                          QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const std::optional<QString>& trailing() const { return trailing_; }
    void setTrailing(std::optional<QString> trailing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the rule lies, in the widget's coordinates (tests look at it).
    QRectF ruleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<QString> trailing_;
};
