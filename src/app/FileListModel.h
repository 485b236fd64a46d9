// The rows of the main window's file list: path, size text and outcome, addressed by position, each with an
// identity of its own so that a deletion run can follow its row while other rows come and go.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace blanq {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FileColumn = 0, SizeColumn = 1, InfoColumn = 2, ColumnCount = 3 };

    struct Row {
        std::string text;      // the full path as 8-bit text
        std::string sizeText;
        std::string outcome;   // "OK", "失败" or empty
        bool checked = false;
        std::uint64_t id = 0;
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
    // Appends a row and returns its identity.
    std::uint64_t Append(std::string text, std::string sizeText);
    // Position of the row with that identity; -1 when it is gone.
    int PositionOf(std::uint64_t id) const;
    void SetOutcome(int position, std::string outcome);
    void SetChecked(int position, bool checked);
    // Removes the rows at the given positions (any order, duplicates allowed).
    void RemovePositions(std::vector<int> positions);
    void Clear();

private:
    void RebuildPositions();

    std::vector<Row> rows_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, int> positionOfId_;
    // How many rows read back as each UTF-16 path: the duplicate test without walking the rows.
    std::unordered_map<std::u16string, int> wideTexts_;
};

}  // namespace blanq
