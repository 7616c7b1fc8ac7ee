#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in a row, left to right, and goes on in a new row
// below when the width runs out: a bar of buttons that fits a narrow screen
// whole instead of running off its edge.
namespace pathwick {

class FlowLayout : public QLayout {
  public:
    // `spacing` between items of a row and between rows.
    FlowLayout(QWidget* parent, int spacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (only measures when `place` is false) and
    // returns the height used, margins included.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

}  // namespace pathwick
