#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLineEdit;

// The sidebar's import button: a dashed gold outline around a "+" badge, the
// title and the key cap of the import command. The compact form has the
// short title.
class ImportButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 32;

    explicit ImportButton(QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool compact() const { return compact_; }
    // The title shown now (already looked up).
    QString title() const;
    static QString keyCap() { return QStringLiteral("Ctrl+O"); }

    QSize sizeHint() const override { return {200, buttonHeight}; }
    QSize minimumSizeHint() const override { return {0, buttonHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool compact_ = false;
};

// A borderless button showing one symbol of the symbol set, 16 × 18 points,
// the whole frame clickable. Disabled, it shows in a dimmed colour.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(const QString& symbol, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override { return {16, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// The search field: a magnifying glass and a plain text field on a faint
// rounded box, 27 points tall.
class SearchField : public QWidget {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 27;

    explicit SearchField(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};
