#include "app/FileListModel.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr const char* kColumnCaptions[] = {"文件", "大小", "信息"};

// True when the 8-bit form of the path reads back as the path itself: always, unless it holds a surrogate without
// its partner (such a unit becomes "?" or a raw byte, which may read back as something else).
bool ReadsBackUnchanged(const std::u16string& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c > 0xDBFF || i + 1 == path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

std::uint64_t HashOf(const std::u16string& wide) { return std::hash<std::u16string_view>{}(wide); }

// True when the row text reads back as the path. ASCII characters read back unit for unit, so a text of them alone
// is compared as it stands; a text with any other byte is converted and compared whole.
bool ReadsBackAs(const std::string& text, const std::u16string& path) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return PathToWide(text) == path;
        if (i == path.size() || path[i] != c) return false;
    }
    return path.size() == text.size();
}

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const Row& row = At(index.row());
    if (role == Qt::ToolTipRole) {
        // A path cut to fit its column is shown whole when the pointer rests on it, with what became of the file. Its
        // line breaks and turns of the reading direction are made visible, as the log shows them: an override cannot
        // make it read as another name.
        if (index.column() == FileColumn) {
            const std::string shown = NameForLog(row.text);
            return QString::fromStdString(row.detail.empty() ? shown : shown + "\n" + row.detail);
        }
        if (!row.detail.empty()) return QString::fromStdString(row.detail);
        return {};
    }
    if (role == Qt::DecorationRole && index.column() == InfoColumn && row.notice && !noticeIcon_.isNull())
        return noticeIcon_;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case FileColumn: return QString::fromStdString(row.text);
        case SizeColumn: return QString::fromStdString(row.sizeText);
        case InfoColumn: return QString::fromStdString(row.outcome);
        default: return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
    return QString::fromUtf8(kColumnCaptions[section]);
}

bool FileListModel::ContainsWide(const std::u16string& path) const { return FindWide(path) >= 0; }

int FileListModel::FindWide(const std::u16string& path) const {
    if (table_.empty()) return -1;
    const std::uint64_t hash = HashOf(path);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
        const auto position = static_cast<std::size_t>(table_[slot] - 1);
        if (wideHashes_[position] == hash && ReadsBackAs(rows_[position].text, path)) return static_cast<int>(position);
    }
    return -1;
}

void FileListModel::Enter(int position) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = wideHashes_[static_cast<std::size_t>(position)] & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = position + 1;
}

void FileListModel::RebuildTable(std::size_t minimumRows) {
    std::size_t size = 64;
    while (size < 2 * minimumRows) size *= 2;
    table_.assign(size, 0);
    for (int p = 0; p < Count(); ++p) Enter(p);
}

std::uint64_t FileListModel::Append(const std::u16string& path, std::string sizeText,
                                    std::optional<platform::FolderIdentity> folder,
                                    std::optional<platform::EntryIdentity> file) {
    Row row;
    row.text = WideToPath(path);
    row.sizeText = std::move(sizeText);
    row.folder = folder;
    row.file = file;
    row.id = nextId_++;
    // The duplicate test compares with the text as it reads back; most paths read back as they came, and then
    // the path itself gives the hash without a second conversion.
    const std::uint64_t hash = ReadsBackUnchanged(path) ? HashOf(path) : HashOf(PathToWide(row.text));
    const int position = Count();
    beginInsertRows(QModelIndex(), position, position);
    rows_.push_back(std::move(row));
    wideHashes_.push_back(hash);
    if (2 * rows_.size() > table_.size())
        RebuildTable(rows_.size());
    else
        Enter(position);
    endInsertRows();
    return rows_.back().id;
}

void FileListModel::Relist(int position, std::string sizeText, std::optional<platform::FolderIdentity> folder,
                           std::optional<platform::EntryIdentity> file) {
    if (position < 0 || position >= Count()) return;
    Row& row = rows_[static_cast<std::size_t>(position)];
    row.sizeText = std::move(sizeText);
    row.folder = folder;
    row.file = file;
    emit dataChanged(index(position, SizeColumn), index(position, SizeColumn), {Qt::DisplayRole});
}

int FileListModel::PositionOf(std::uint64_t id) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                     [](const Row& row, std::uint64_t wanted) { return row.id < wanted; });
    return it == rows_.end() || it->id != id ? -1 : static_cast<int>(it - rows_.begin());
}

void FileListModel::SetOutcome(int position, std::string outcome, std::string detail, bool notice) {
    if (position < 0 || position >= Count()) return;
    Row& row = rows_[static_cast<std::size_t>(position)];
    row.outcome = std::move(outcome);
    row.detail = std::move(detail);
    row.notice = notice;
    emit dataChanged(index(position, FileColumn), index(position, InfoColumn),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
}

void FileListModel::SetFreeSpaceHelps(int position, bool helps) {
    if (position >= 0 && position < Count()) rows_[static_cast<std::size_t>(position)].freeSpaceHelps = helps;
}

void FileListModel::SetChecked(int position, bool checked) {
    if (position >= 0 && position < Count()) rows_[static_cast<std::size_t>(position)].checked = checked;
}

void FileListModel::RemovePositions(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    positions.erase(std::remove_if(positions.begin(), positions.end(), [this](int p) { return p < 0 || p >= Count(); }),
                    positions.end());
    if (positions.empty()) return;
    // From the end, in runs of neighbouring rows, so every removal reports the positions as they then are.
    for (auto it = positions.rbegin(); it != positions.rend();) {
        const int last = *it;
        int first = last;
        ++it;
        while (it != positions.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        wideHashes_.erase(wideHashes_.begin() + first, wideHashes_.begin() + last + 1);
        endRemoveRows();
    }
    // The rows behind the removed ones have moved; only the duplicate test reads the table, never a view.
    RebuildTable(rows_.size());
}

void FileListModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    wideHashes_.clear();
    table_.clear();
    endResetModel();
}

}  // namespace blanq
