#include "ui/note_filter.h"

#include <algorithm>

#include "ui/note_tree_model.h"

namespace pathwick {
namespace {

bool is_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

FoldedNeedle::FoldedNeedle(const QString& text) : text_(text) {
    const QByteArray bytes = text.toUtf8();
    if (is_ascii(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        ascii_ = bytes.toLower();
    }
}

bool FoldedNeedle::found_in(std::string_view haystack) const {
    if (text_.isEmpty()) return true;
    // Most paths and notes are ASCII: compared byte for byte, no conversion.
    // Anything else goes through Qt's case folding.
    if (!ascii_.isEmpty() && is_ascii(haystack)) {
        const auto match =
            std::search(haystack.begin(), haystack.end(), ascii_.cbegin(), ascii_.cend(),
                        [](char stored, char wanted) { return lower_ascii(stored) == wanted; });
        return match != haystack.end();
    }
    return QString::fromUtf8(haystack.data(), static_cast<qsizetype>(haystack.size()))
        .contains(text_, Qt::CaseInsensitive);
}

NoteFilterModel::NoteFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // Rows keep the order the tree gives them (no sort column is ever set);
    // a row whose note changes is filtered again.
    setDynamicSortFilter(true);
}

void NoteFilterModel::set_text(const QString& text) {
    if (text == text_) return;
    text_ = text;
    needle_ = FoldedNeedle(text);
    invalidateFilter();
}

bool NoteFilterModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    // The sections stay, whatever they hold.
    if (!source_parent.isValid()) return true;
    const auto* rows = static_cast<const NoteTreeModel*>(sourceModel());
    const QModelIndex row = rows->index(source_row, 0, source_parent);
    if (const FileNote* note = rows->file_note(row)) {
        return needle_.found_in(stored_bytes(note->file_path)) || needle_.found_in(note->note_text);
    }
    if (const CurrentNote* note = rows->current_note(row)) return needle_.found_in(note->note_text);
    return false;
}

}  // namespace pathwick
