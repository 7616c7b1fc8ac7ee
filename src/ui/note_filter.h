#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <string_view>

// Find: the tree's rows narrowed to those whose path or whole note holds the
// typed text, compared without regard to case as Unicode folds it ("ü" finds
// "Ü"). The sections stay, holding their matching rows; the stored rows and
// their order are untouched.
namespace pathwick {

// Whether `haystack` (stored UTF-8) holds `needle`, case folded.
class FoldedNeedle {
  public:
    explicit FoldedNeedle(const QString& text);
    bool empty() const { return text_.isEmpty(); }
    bool found_in(std::string_view haystack) const;

  private:
    QString text_;
    QByteArray ascii_;  // lower case; empty unless the text is all ASCII
};

class NoteFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit NoteFilterModel(QObject* parent = nullptr);

    void set_text(const QString& text);
    const QString& text() const { return text_; }

  protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    QString text_;
    FoldedNeedle needle_{QString()};
};

}  // namespace pathwick
