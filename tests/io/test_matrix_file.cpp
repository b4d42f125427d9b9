/*
 * Checks the matrix file on disk: 400 bytes that hold a ten by ten matrix of 32-bit cells. Most
 * tests send a matrix through save_matrix_file or save_network_matrix into the test's temporary
 * folder and read it back with load_matrix_file. Raw byte helpers stand in for one side where the
 * layout itself, or a file the writer would not make, is under test. The refusal tests compare
 * message text and then look at what remains in the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_text.h"
#include "matrix_file.h"
#include "model_error.h"
#include "network.h"
#include "temp_folder.h"

namespace netrel {
namespace {

namespace fs = std::filesystem;

class MatrixFile : public TempFolder {
protected:
    // Reads through stream buffer iterators, which skip no whitespace, so bytes such as 0x20 or
    // 0x0A are kept.
    static std::vector<unsigned char> bytes_of(const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The stream closes when the function returns, so the bytes are in the file before a test
    // loads it.
    static void write_bytes(const fs::path& f, const std::vector<unsigned char>& bytes) {
        std::ofstream out(f, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(MatrixFile, SaveThenLoadRestoresEveryCell) {
    TConnMatrix m = default_conn_matrix();
    // Cells are stored as plain 32-bit integers: a negative, a value above 1 and both extremes
    // must come back unchanged.
    m[cell(0, 0)] = -1;
    m[cell(2, 5)] = 2;
    m[cell(9, 9)] = 0x7FFFFFFF;
    m[cell(9, 8)] = static_cast<std::int32_t>(0x80000000);
    save_matrix_file(file("net.nmx"), m);
    // Ten rows of ten cells at 4 bytes each make 400.
    EXPECT_EQ(fs::file_size(file("net.nmx")), 400u);
    EXPECT_EQ(load_matrix_file(file("net.nmx")), m);
    // A second entry here would be a leftover of the save.
    EXPECT_EQ(files_in_dir(), 1u);
}

// The matrix file holds ten-node networks only: one of its networks writes
// its cells, odd ones too, and any other size is refused and writes nothing.
TEST_F(MatrixFile, OnlyTenNodeNetworksAreSaved) {
    TMatrixNetwork m = default_matrix_network();
    // A tie cannot express -3, so the conversion to TNetwork must carry the cell along for the
    // saved matrix to match.
    m.conn_matrix[cell(2, 5)] = -3;
    TNetwork ten = m;
    ten.ties[0].rate = 1e-3;  // a rate of its own is not the file's business
    save_network_matrix(file("ten.nmx"), ten);
    EXPECT_EQ(load_matrix_file(file("ten.nmx")), m.conn_matrix);

    TNetwork twelve;
    twelve.nodes.resize(12);
    twelve.ties.push_back({0, 11, false, {}});
    // A plain try block checks both the exception type and its whole text; FAIL covers the case
    // where nothing is thrown.
    try {
        save_network_matrix(file("twelve.nmx"), twelve);
        FAIL() << "a twelve-node network was saved";
    } catch (const ModelError& e) {
        EXPECT_EQ(std::string(e.what()), "Матрица соединений не записана в " + quoted_file(file("twelve.nmx")) +
                                             ": файл матрицы хранит только сети из десяти вершин, а в этой сети 12 "
                                             "вершин");
    }
    EXPECT_FALSE(fs::exists(file("twelve.nmx")));
}

TEST_F(MatrixFile, CellsAreLittleEndianInRowMajorOrder) {
    TConnMatrix m = default_conn_matrix();
    m[cell(9, 9)] = -1;
    save_matrix_file(file("net.nmx"), m);
    const auto bytes = bytes_of(file("net.nmx"));
    // Stops the test on a wrong size, since the iterator arithmetic below would leave a shorter
    // vector.
    ASSERT_EQ(bytes.size(), 400u);
    // The first two cells are 0 and 1 with the low byte first; big-endian order would give 0, 0,
    // 0, 1 for the second.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(MatrixFile, SaveReplacesAnExistingFile) {
    // The old file is longer than the new one, so an overwrite without truncation would leave 600
    // stale bytes.
    write_bytes(file("net.nmx"), std::vector<unsigned char>(1000, 7));
    save_matrix_file(file("net.nmx"), default_conn_matrix());
    EXPECT_EQ(fs::file_size(file("net.nmx")), 400u);
    EXPECT_EQ(load_matrix_file(file("net.nmx")), default_conn_matrix());
}

TEST_F(MatrixFile, LoadTakesTheFirstFourHundredBytes) {
    std::vector<unsigned char> bytes(400, 0);
    write_bytes(file("zero.nmx"), bytes);
    EXPECT_EQ(load_matrix_file(file("zero.nmx")), TConnMatrix{});

    // In row-major order cell (3, 4) has index 34, so its low byte is byte 136; the other three
    // stay 0.
    bytes[4 * cell(3, 4)] = 2;
    // The 50 extra 0xFF bytes must neither be refused nor reach a cell.
    bytes.resize(450, 0xFF);
    write_bytes(file("long.nmx"), bytes);
    TConnMatrix expected{};
    expected[cell(3, 4)] = 2;
    EXPECT_EQ(load_matrix_file(file("long.nmx")), expected);
}

TEST_F(MatrixFile, UnreadableFilesAreRefusedWithTheirNameAndReason) {
    // One byte short of a whole matrix, the nearest size that must fail.
    write_bytes(file("short.nmx"), std::vector<unsigned char>(399, 1));
    write_bytes(file("empty.nmx"), {});
    fs::create_directories(file("folder.nmx"));
    // Opening a FIFO for reading would wait for a writer for ever.
    ASSERT_EQ(::mkfifo(file("pipe.nmx").c_str(), 0600), 0);
    // The name missing.nmx is deliberately never created above.
    struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"short.nmx", "399 байт вместо 400"},
        {"empty.nmx", "0 байт вместо 400"},
        {"missing.nmx", "нет такого файла или папки"},
        {"folder.nmx", "не является обычным файлом"},
        {"pipe.nmx", "не является обычным файлом"},
    };
    for (const auto& c : cases) {
        const std::string message = error_message([&] { load_matrix_file(file(c.name)); });
        EXPECT_NE(message.find("«" + file(c.name).string() + "»"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

TEST_F(MatrixFile, FailedSaveIsReportedAndLeavesNothingBehind) {
    // The parent folders do not exist, and the save must report that instead of creating them.
    const std::string missing_dir = error_message([&] { save_matrix_file(file("no/such/dir.nmx"), {}); });
    EXPECT_NE(missing_dir.find("Не удалось записать файл «" + file("no/such/dir.nmx").string() + "»"),
              std::string::npos)
        << missing_dir;

    // A folder in the file's place cannot be replaced; the folder stays as it was.
    fs::create_directories(file("taken.nmx") / "inside");
    EXPECT_FALSE(error_message([&] { save_matrix_file(file("taken.nmx"), {}); }).empty());
    EXPECT_TRUE(fs::is_directory(file("taken.nmx") / "inside"));
    // The one entry is taken.nmx itself, so neither failed save left a file.
    EXPECT_EQ(files_in_dir(), 1u);
}

}  // namespace
}  // namespace netrel
