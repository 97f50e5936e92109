#pragma once

#include "model/ModelRecords.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

// One finished export: a check mark (teal) for a written and verified file,
// a warning triangle (gold) for a failure or a file whose frames differ
// from the source; the file name; its size. Clicking it shows the file.
class RecentExportRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecentExportRow(const ExportRecord& record, QWidget* parent = nullptr);

    const ExportRecord& record() const { return record_; }
    // Whether the row shows the success mark.
    bool showsSuccess() const;
    QString symbolName() const;
    QColor symbolColour() const;
    QString sizeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExportRecord record_;
};

// The recent exports, newest first, at most 100 rows, in a list that
// scrolls by wheel (its own scroll bars hidden; 16 points kept free on the
// right for the list scrollbar).
class RecentExportsList : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumRows = 100;

    explicit RecentExportsList(QWidget* parent = nullptr);

    // Called with the record's path when a row is clicked.
    std::function<void(const QString&)> onReveal;

    void setRecords(const QList<ExportRecord>& records);
    QList<RecentExportRow*> rows() const;

private:
    QWidget* content_;
    QVBoxLayout* rowsLayout_;
};
