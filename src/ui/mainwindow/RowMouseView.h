#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class MarqueeController;

// One entry of a source row's context menu: a title and what it runs, or a
// separator.
struct RowMenuEntry {
    enum class Action { reveal, remove, removeSelected, clear, separator };
    QString title;
    Action action = Action::separator;

    bool operator==(const RowMenuEntry&) const = default;
};

// The context menu of a row, from the row's values as they were when the
// right press arrived. The titles are fixed texts, the same in every
// interface language.
QList<RowMenuEntry> rowMenuEntries(bool isSelected, int selectedCount, const QString& displayName);

// The input layer over a whole source row: a left press selects (with the
// Ctrl and Shift modifiers), a right press selects a row that is not part of
// a multiple selection and opens the row's context menu. A press within 6
// points of the window's edge passes to the window. The rubber band finds
// rows by this class's name and its rowID property.
class RowMouseView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString rowID READ rowID)

public:
    explicit RowMouseView(QWidget* parent = nullptr);

    QString rowID() const { return rowID_; }

    // The values the row's owner copies in on every refresh.
    struct Fields {
        QString rowID;
        QString name;
        QString path;
        std::function<void(Qt::KeyboardModifiers)> onSelect;
        std::function<void()> onRemove;
        std::function<void()> onRemoveSelected;
        std::function<void()> onClearAll;
        bool isSelected = false;
        int selectedCount = 0;
        QStringList selectedPaths;
        MarqueeController* marquee = nullptr;
    };
    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }

    // Where the last left press was, in window coordinates; none once it
    // was released.
    const std::optional<QPointF>& dragStart() const { return dragStart_; }

    // The breadcrumb of a left press on a row with this name.
    static QString breadcrumb(const QString& displayName);

    // The menu actions.
    void revealAction();
    void removeAction();
    void removeSelectedAction();
    void clearAction();

    // The most recently opened context menu (for tests); null once closed.
    static QWidget* lastMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rightPress(QMouseEvent* event);

    QString rowID_;
    Fields fields_;
    std::optional<QPointF> dragStart_;
};
