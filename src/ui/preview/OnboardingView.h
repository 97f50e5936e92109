#pragma once

#include <QAbstractButton>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppState;

// The first-run guide that fills the centre while the source list is empty:
// the brand, the three steps of the work (import, mark In and Out, cut and
// export) in a card with their key caps, and a button that opens the import
// panel. Texts are looked up at every paint.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    static constexpr double cardWidth = 430;

    struct Step {
        QString index;
        QString title;
        QString detail;
        QStringList keys;
    };
    // The fixed table, titles and details in the interface language.
    static QList<Step> steps();

    // Where everything goes in a view of the current size.
    struct Layout {
        QRectF hero;
        QRectF tagline;
        QRectF card;
        QList<QRectF> rows;
        QList<QRectF> indices;
        QList<QRectF> titles;
        QList<QRectF> details;
        QList<QList<QRectF>> keyCaps;
        QList<QRectF> dividers;
        QRectF button;
        QRectF footnote;
    };
    Layout layout() const;

    explicit OnboardingView(AppState& state, QWidget* parent = nullptr);

    QAbstractButton* importButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppState& state_;
    QAbstractButton* button_;
};
