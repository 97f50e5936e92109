#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

// The settings window's read-only table of keyboard and mouse shortcuts.
// Key caps are written as this platform names its keys (Ctrl where the
// Command key would be, Shift, Alt, Backspace) and never translated.
class ShortcutsPage : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QStringList keys;
        QString title; // in the interface language
    };
    struct Section {
        QString title; // in the interface language
        std::vector<Row> rows;
    };

    explicit ShortcutsPage(QWidget* parent = nullptr);

    // The five sections, looked up anew on each call.
    static std::vector<Section> shortcutSections();
};

// One key cap: the text on a faint rounded key, at least 22 × 20 points.
class KeyCap : public QWidget {
    Q_OBJECT

public:
    explicit KeyCap(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
