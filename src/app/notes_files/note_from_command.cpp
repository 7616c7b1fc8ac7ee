/*
 * Turns the note given on a command line into stored text and saves it without an editor.
 * read_command_note yields the text or a problem, store_note_directly writes it for all the paths,
 * and store_refusal wraps a reason in the line the user sees. The first two catch standard
 * exceptions and hand back the message, so an empty string means success.
 */
#include "app/notes_files/note_from_command.h"

#include <QStringDecoder>
#include <exception>
#include <iostream>
#include <vector>

#include "app/notes_files/data_directory.h"
#include "app/notes_files/export_reader.h"
#include "db/database.h"
#include "ui/note_dialog.h"
#include "ui/path_text.h"
#include "ui/stored_text.h"

namespace pathwick {
namespace {

const std::string kInputTooLarge = "the text on standard input is larger than 64 MiB";
static_assert(kMaxImportBytes == 64ull * 1024 * 1024, "the message names the limit");

std::string read_standard_input() {
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    std::streambuf& in = *std::cin.rdbuf();
    for (;;) {
        const std::streamsize got =
            in.sgetn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (got <= 0) return bytes;
        // Tested before the append, so `bytes` never grows past the limit; input of exactly the
        // limit is accepted.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImportBytes)
            throw std::runtime_error(kInputTooLarge);
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string store_refusal(const QStringList& paths, const std::string& why) {
    // A single path is named; otherwise only the count is given, as in "3 paths".
    const QString what = paths.size() == 1 ? "'" + readable_path(paths.front()) + "'"
                                           : QString("%1 paths").arg(paths.size());
    return "pathwick: the note of " + what.toStdString() + " was not stored: " + why;
}

CommandNote read_command_note(const QString& given) {
    // Compared before trimming, so "-" with spaces around it is an ordinary note.
    if (given != "-") return {to_stored(trim_note_text(given)), {}};
    std::string bytes;
    try {
        bytes = read_standard_input();
    } catch (const std::exception& error) {
        return {{}, error.what()};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder's call returns a lazy object. Naming the type QString runs the decoding here,
    // which hasError() below depends on; with `auto` it would be asked too early.
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return {{}, "the text on standard input is not UTF-8"};
    return {to_stored(trim_note_text(text)), {}};
}

std::string store_note_directly(const std::string& data_folder, const QStringList& paths,
                                const std::string& text) {
    try {
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        std::vector<SqlValue> stored;
        // Every path is converted before the save, so one that throws leaves no note stored.
        for (const QString& path : paths)
            stored.push_back(database.store().path_as_stored(path_bytes(path)));
        database.store().save_note_of_each(stored, text);
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace pathwick
