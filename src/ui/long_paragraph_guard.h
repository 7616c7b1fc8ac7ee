#pragma once

#include <QObject>

class QPlainTextEdit;

namespace pathwick {

// Keeps a text box usable with a paragraph of megabytes in it (a long paste).
// Qt lays out a paragraph as a whole: wrapping an overlong word at word
// boundaries takes time that grows with the square of its length, and every
// blink of the cursor works through the whole paragraph again. Once a
// paragraph grows past kLongParagraph characters, the box wraps anywhere and
// its cursor stops blinking, until the box goes. The text itself is never
// touched.
class LongParagraphGuard : public QObject {
    Q_OBJECT

  public:
    static constexpr int kLongParagraph = 20000;

    // Watches `box`, and is owned by it.
    explicit LongParagraphGuard(QPlainTextEdit* box);
    ~LongParagraphGuard() override;

    bool engaged() const { return engaged_; }

  private:
    void look_at(int position, int added);
    void engage();

    QPlainTextEdit* box_;
    bool engaged_ = false;
    int saved_flash_time_ = 0;
};

}  // namespace pathwick
