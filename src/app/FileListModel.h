// The rows of the main window's file list: path, size text and outcome, addressed by position, each with an
// identity of its own so that a deletion run can follow its row while other rows come and go.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FolderHandle.h"

namespace blanq {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FileColumn = 0, SizeColumn = 1, InfoColumn = 2, ColumnCount = 3 };

    struct Row {
        std::string text;  // the full path as 8-bit text
        std::string sizeText;
        std::string outcome;  // "OK", "失败" or empty
        std::string detail;   // what the row's tooltip adds: why it failed, what was not overwritten; may be empty
        bool notice = false;  // the content was not overwritten: the outcome cell shows the notice icon
        // The content stays where the file system put it, and a wipe of its free space reaches it.
        bool freeSpaceHelps = false;
        bool checked = false;
        std::uint64_t id = 0;
        // Who the folder holding the file was when the row was listed; none when there was no such folder. A run
        // works in that folder only, whatever the path leads to by then.
        std::optional<platform::FolderIdentity> folder;
        // Who the file itself was when the row was listed; none when nothing of its name was there. A run destroys
        // that file only, never another put under its name.
        std::optional<platform::EntryIdentity> file;
    };

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int Count() const { return static_cast<int>(rows_.size()); }
    const Row& At(int position) const { return rows_[static_cast<std::size_t>(position)]; }

    // True when some row's text, read back as UTF-16, equals the path exactly.
    bool ContainsWide(const std::u16string& path) const;
    // Position of that row; -1 when there is none.
    int PositionOfWide(const std::u16string& path) const { return FindWide(path); }
    // Appends a row for a path given as UTF-16 (held as 8-bit text), with the identity of its folder as it was
    // found, and returns the row's identity.
    std::uint64_t Append(const std::u16string& path, std::string sizeText,
                         std::optional<platform::FolderIdentity> folder = std::nullopt,
                         std::optional<platform::EntryIdentity> file = std::nullopt);
    // A row listed again: the file under its name now is the one meant, with its size.
    void Relist(int position, std::string sizeText, std::optional<platform::FolderIdentity> folder,
                std::optional<platform::EntryIdentity> file);
    // Position of the row with that identity; -1 when it is gone.
    int PositionOf(std::uint64_t id) const;
    // The outcome, and what the tooltip says beside the path; notice puts the notice icon into the outcome cell.
    void SetOutcome(int position, std::string outcome, std::string detail = {}, bool notice = false);
    // The icon of a row whose content was not overwritten.
    void SetNoticeIcon(QIcon icon) { noticeIcon_ = std::move(icon); }
    void SetChecked(int position, bool checked);
    void SetFreeSpaceHelps(int position, bool helps);
    // Removes the rows at the given positions (any order, duplicates allowed).
    void RemovePositions(std::vector<int> positions);
    void Clear();

private:
    // Position of a row whose text reads back as the path, or -1.
    int FindWide(const std::u16string& path) const;
    // Makes the table of positions anew for the rows as they now are, with room for at least minimumRows.
    void RebuildTable(std::size_t minimumRows);
    // Puts the row at that position into the table, which has room for it.
    void Enter(int position);

    // Identities grow with every row appended and rows only leave, so the rows stay in the order of their
    // identities: a row is found by a binary search, with no table to keep up to date.
    std::vector<Row> rows_;
    std::uint64_t nextId_ = 1;
    QIcon noticeIcon_;
    // The duplicate test without walking the rows or keeping a second copy of every path: for each row the hash of
    // its text read back as UTF-16, and an open-addressing table of row positions (position + 1, 0 for a free slot)
    // by that hash, at most half full. A hash that matches is confirmed by reading the row's text back.
    std::vector<std::uint64_t> wideHashes_;
    std::vector<std::int32_t> table_;
};

}  // namespace blanq
