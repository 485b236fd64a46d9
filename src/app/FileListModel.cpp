#include "app/FileListModel.h"

#include <algorithm>

#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr const char* kColumnCaptions[] = {"文件", "大小", "信息"};

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || role != Qt::DisplayRole) return {};
    const Row& row = At(index.row());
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

bool FileListModel::ContainsWide(const std::u16string& path) const { return wideTexts_.count(path) != 0; }

std::uint64_t FileListModel::Append(std::string text, std::string sizeText) {
    const int position = Count();
    beginInsertRows(QModelIndex(), position, position);
    Row row;
    ++wideTexts_[PathToWide(text)];
    row.text = std::move(text);
    row.sizeText = std::move(sizeText);
    row.id = nextId_++;
    positionOfId_[row.id] = position;
    const std::uint64_t id = row.id;
    rows_.push_back(std::move(row));
    endInsertRows();
    return id;
}

int FileListModel::PositionOf(std::uint64_t id) const {
    const auto it = positionOfId_.find(id);
    return it == positionOfId_.end() ? -1 : it->second;
}

void FileListModel::SetOutcome(int position, std::string outcome) {
    if (position < 0 || position >= Count()) return;
    rows_[static_cast<std::size_t>(position)].outcome = std::move(outcome);
    const QModelIndex cell = index(position, InfoColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void FileListModel::SetChecked(int position, bool checked) {
    if (position >= 0 && position < Count()) rows_[static_cast<std::size_t>(position)].checked = checked;
}

void FileListModel::RemovePositions(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    positions.erase(std::remove_if(positions.begin(), positions.end(),
                                   [this](int p) { return p < 0 || p >= Count(); }),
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
        for (int p = first; p <= last; ++p) {
            const Row& row = rows_[static_cast<std::size_t>(p)];
            const auto key = wideTexts_.find(PathToWide(row.text));
            if (key != wideTexts_.end() && --key->second == 0) wideTexts_.erase(key);
            positionOfId_.erase(row.id);
        }
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }
    RebuildPositions();
}

void FileListModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    positionOfId_.clear();
    wideTexts_.clear();
    endResetModel();
}

void FileListModel::RebuildPositions() {
    positionOfId_.clear();
    for (int p = 0; p < Count(); ++p) positionOfId_[At(p).id] = p;
}

}  // namespace blanq
