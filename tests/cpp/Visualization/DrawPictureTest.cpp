/*
 * Tests whole circuit pictures drawn by DrawPicture, and the file writer that collects them. Most
 * tests draw through the helper below and compare the full picture with a string built by joined,
 * so a change of one glyph or column shows up as a failure. Other tests set DrawPicture's public
 * members (layers, quantum_wires, time_sequence) directly to run single steps: layering, overlap
 * checks, nested operations and the time column. The file tests write into a fresh temporary
 * directory and check the banners placed between pictures. The last of those depends on a
 * process-wide writer that keeps the first path it is given.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <memory>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgNode.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/TavrinOptions.h"
#include "Visualization/DrawPicture.h"

using namespace Tavrin3;

namespace {

const std::map<std::string, int32_t> kAll{{"all", 1}};

// Draws through the same sequence as the stream operators, with wires for
// exactly the listed qubits.
template <class Drawn>
std::string draw(const Drawn& drawn, std::vector<size_t> qubits, uint32_t line_width = 0, bool param_show = false)
{
    DrawPicture picture(drawn, kAll, line_width);
    picture.set_param_show(param_show);
    // init must come before draw_by_layer, since it creates the wires the layers are drawn onto.
    picture.init(qubits, qubits);
    picture.draw_by_layer();
    // An empty path here; the one file-writing test is the only caller that passes a real path to
    // present.
    return picture.present("");
}

std::string joined(const std::vector<std::string>& lines)
{
    // The leading newline matches the one present puts before the picture. A trailing "" element
    // in the list stands for the blank line that ends the picture.
    std::string out = "\n";
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

std::string read_file(const std::filesystem::path& path)
{
    // Binary mode, so newlines are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp fills in the XXXXXX of its buffer in place, hence the writable data(). A failure
        // becomes an exception, so no test runs against an empty path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin3-drawing-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary directory");
        m_path = pattern;
    }
    // Removes the whole tree, including any files a test wrote.
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(DrawPicture, OneGate)
{
    QCircuit c;
    c << H(0);
    // Each layer is followed by a space column. The classical wire is only as wide as the label
    // plus one ═ when nothing measures into it.
    EXPECT_EQ(draw(c, {0}), joined({
                                "          ┌─┐ ",
                                "q_0:  |0>─┤H├ ",
                                "          └─┘ ",
                                " c :   / ═",
                                "          ",
                                "",
                            }));
}

TEST(DrawPicture, BellStateWithMeasurements)
{
    QProg p;
    p << H(0) << CNOT(0, 1) << QMeasure(0, 0) << QMeasure(1, 1);
    // The CNOT frame connects up to the control dot. Each measurement crosses the wires below with
    // ╫ and ends on the classical wire as ╩, with the bit number under it.
    EXPECT_EQ(draw(p, {0, 1}), joined({
                                   "          ┌─┐         ┌─┐    ",
                                   "q_0:  |0>─┤H├ ───*── ─┤M├─── ",
                                   "          └─┘ ┌──┴─┐  └╥┘┌─┐ ",
                                   "q_1:  |0>──── ┤CNOT├ ──╫─┤M├ ",
                                   "              └────┘   ║ └╥┘ ",
                                   " c :   / ══════════════╩══╩═",
                                   "                        0  1",
                                   "",
                               }));
}

TEST(DrawPicture, WiresLabelsAndEmptyPictures)
{
    // No layers: the named wires, joined rows of blanks.
    EXPECT_EQ(draw(QProg(), {0, 12}), joined({
                                          "          ",
                                          "q_0:  |0>─",
                                          "          ",
                                          "q_12: |0>─",
                                          "          ",
                                          " c :   / ═",
                                          "          ",
                                          "",
                                      }));
    // An empty list still gives the wire of qubit 0; a repeated qubit one wire.
    EXPECT_EQ(draw(QProg(), {}), draw(QProg(), {0, 0}));

    // The label column fits "q_100:" exactly before "|0>". Longer labels push "|0>" right rather
    // than being cut.
    const std::string labels = draw(QProg(), {3, 10, 100, 1000});
    for (const char* label : {"\nq_3:  |0>─\n", "\nq_10: |0>─\n", "\nq_100:|0>─\n", "\nq_1000:|0>─\n"})
        EXPECT_NE(labels.find(label), std::string::npos) << label;
}

TEST(DrawPicture, ControlledGates)
{
    // CNOT with the control below the target: the frame connects downward.
    QCircuit cnot;
    // The first qubit of CNOT is the control, so qubit 2 holds the dot and qubit 1, which lies
    // between, gets a crossing.
    cnot << CNOT(2, 0);
    EXPECT_EQ(draw(cnot, {0, 1, 2}), joined({
                                         "          ┌────┐ ",
                                         "q_0:  |0>─┤CNOT├ ",
                                         "          └──┬─┘ ",
                                         "q_1:  |0>────┼── ",
                                         "             │   ",
                                         "q_2:  |0>────*── ",
                                         "                 ",
                                         " c :   / ═",
                                         "          ",
                                         "",
                                     }));

    // X controlled by 0 and 3: dots on both, the frame connected both ways,
    // a crossing on wire 2 only.
    QCircuit toffoli;
    // The dots lie on both sides of the target, so the X frame has connectors at top and bottom.
    toffoli << X(1).control(Qubits{0, 3});
    EXPECT_EQ(draw(toffoli, {0, 1, 2, 3}), joined({
                                               "              ",
                                               "q_0:  |0>──*─ ",
                                               "          ┌┴┐ ",
                                               "q_1:  |0>─┤X├ ",
                                               "          └┬┘ ",
                                               "q_2:  |0>──┼─ ",
                                               "           │  ",
                                               "q_3:  |0>──*─ ",
                                               "              ",
                                               " c :   / ═",
                                               "          ",
                                               "",
                                           }));

    // Swap ends at the same column, crossings between them.
    QCircuit swap;
    // The qubit order of SWAP does not matter to the picture: both ends are drawn as X.
    swap << SWAP(4, 1);
    EXPECT_EQ(draw(swap, {1, 2, 3, 4}), joined({
                                            "            ",
                                            "q_1:  |0>─X ",
                                            "          │ ",
                                            "q_2:  |0>─┼ ",
                                            "          │ ",
                                            "q_3:  |0>─┼ ",
                                            "          │ ",
                                            "q_4:  |0>─X ",
                                            "            ",
                                            " c :   / ═",
                                            "          ",
                                            "",
                                        }));
}

TEST(DrawPicture, FramesOverSeveralWires)
{
    // Wire positions are the qubits' places in the gate's list; the name
    // stands once, on the centre wire.
    QCircuit rxx;
    rxx << RXX(3, 1, 0.5);
    // The frame runs from the lowest to the highest wire of the gate. Its inner width is the name
    // plus two spaces on each side: 3 + 4 = 7.
    EXPECT_EQ(draw(rxx, {1, 2, 3}), joined({
                                        "          ┌───────┐ ",
                                        "q_1:  |0>─┤1      ├ ",
                                        "          │       │ ",
                                        "q_2:  |0>─┤  RXX  ├ ",
                                        "          │       │ ",
                                        "q_3:  |0>─┤0      ├ ",
                                        "          └───────┘ ",
                                        " c :   / ═",
                                        "          ",
                                        "",
                                    }));

    // Two wires: the name on the join of the two parts.
    QCircuit two;
    two << RZZ(0, 1, 0.5);
    EXPECT_EQ(draw(two, {0, 1}), joined({
                                     "          ┌───────┐ ",
                                     "q_0:  |0>─┤0      ├ ",
                                     "          │  RZZ  │ ",
                                     "q_1:  |0>─┤1      ├ ",
                                     "          └───────┘ ",
                                     " c :   / ═",
                                     "          ",
                                     "",
                                 }));

    // An oracle on four wires, one of them not its own: the name in the top
    // row of the lower middle wire.
    const Eigen::MatrixXcd identity = Eigen::MatrixXcd::Identity(8, 8);
    QCircuit oracle;
    oracle << QOracle({3, 0, 1}, identity);
    // ORACLE widens the frame to 6 + 4 = 10 inner columns. Qubit 2 is inside the frame but gets no
    // label.
    EXPECT_EQ(draw(oracle, {0, 1, 2, 3}), joined({
                                              "          ┌──────────┐ ",
                                              "q_0:  |0>─┤1         ├ ",
                                              "          │          │ ",
                                              "q_1:  |0>─┤2         ├ ",
                                              "          │  ORACLE  │ ",
                                              "q_2:  |0>─┤          ├ ",
                                              "          │          │ ",
                                              "q_3:  |0>─┤0         ├ ",
                                              "          └──────────┘ ",
                                              " c :   / ═",
                                              "          ",
                                              "",
                                          }));
}

TEST(DrawPicture, BarrierMarksItsOwnQubits)
{
    QProg p;
    p << BARRIER({0, 2});
    // The marks stand on the barrier's qubits and on the rows just above the first and below the
    // last. Qubit 1 gets the same width with no mark.
    EXPECT_EQ(draw(p, {0, 1, 2}), joined({
                                      "              ! ",
                                      "q_0:  |0>─────! ",
                                      "                ",
                                      "q_1:  |0>─────  ",
                                      "                ",
                                      "q_2:  |0>─────! ",
                                      "              ! ",
                                      " c :   / ═",
                                      "          ",
                                      "",
                                  }));
}

TEST(DrawPicture, MeasurementCrossesTheWiresBelow)
{
    QProg p;
    p << QMeasure(1, 12);
    // The bit number 12 stands in two columns under the ╩.
    EXPECT_EQ(draw(p, {0, 1, 2}), joined({
                                      "               ",
                                      "q_0:  |0>───── ",
                                      "           ┌─┐ ",
                                      "q_1:  |0>──┤M├ ",
                                      "           └╥┘ ",
                                      "q_2:  |0>───╫─ ",
                                      "            ║  ",
                                      " c :   / ═══╩═",
                                      "            12",
                                      "",
                                  }));
}

TEST(DrawPicture, ParametersAndAdjointFollowTheNameWhenShown)
{
    // Saved because precision is process-wide. The checks below are EXPECTs, so the restore at the
    // end runs even when one fails.
    auto saved = TavrinOptions::cout_options;
    QCircuit c;
    c << RX(0, 0.5) << S(1).dagger() << U2(2, 0.0, 1.0);
    const std::string hidden = draw(c, {0, 1, 2}, 0, false);
    EXPECT_NE(hidden.find("┤RX├"), std::string::npos);
    EXPECT_NE(hidden.find("┤S├"), std::string::npos);
    EXPECT_EQ(hidden.find(".dag"), std::string::npos);

    // With parameters shown, the default is eight decimals, multiple parameters are separated by
    // ", ", and an adjoint gate gets ".dag" after its name.
    const std::string shown = draw(c, {0, 1, 2}, 0, true);
    EXPECT_NE(shown.find("┤RX(0.50000000)├"), std::string::npos);
    EXPECT_NE(shown.find("┤S.dag├"), std::string::npos);
    EXPECT_NE(shown.find("┤U2(0.00000000, 1.00000000)├"), std::string::npos);

    TavrinOptions::cout_options["precision"] = 3;
    QGate cphase = RZ(0, 1.5);
    cphase.m_name = "CPHASE";
    QCircuit renamed;
    renamed << cphase;
    // A gate named CPHASE is drawn as CR, and its angle follows the precision option: 3 gives
    // "1.500", and -1 gives "2" for the same 1.5.
    EXPECT_NE(draw(renamed, {0}, 0, true).find("┤CR(1.500)├"), std::string::npos);
    TavrinOptions::cout_options["precision"] = -1;
    EXPECT_NE(draw(renamed, {0}, 0, true).find("┤CR(2)├"), std::string::npos);
    TavrinOptions::cout_options = saved;
}

TEST(DrawPicture, CircuitLayersAreSplitWhereOperationsOverlap)
{
    // H first: the CNOT over 0..2 does not take in qubit 1's own span, so
    // both share a layer. CNOT first: H's qubit lies inside its span.
    QCircuit h_first;
    h_first << H(1) << CNOT(0, 2);
    QCircuit cnot_first;
    cnot_first << CNOT(0, 2) << H(1);
    EXPECT_EQ(DrawPicture(h_first, kAll, 0).layers.size(), 1u);
    EXPECT_EQ(DrawPicture(cnot_first, kAll, 0).layers.size(), 2u);
    // Programs keep their layers.
    EXPECT_EQ(DrawPicture(QProg(cnot_first), kAll, 0).layers.size(), 1u);

    std::vector<size_t> qubits{3};
    std::vector<std::vector<size_t>> spans{{0, 4}};
    DrawPicture picture(QProg(), kAll, 0);
    // A span is given by its two end qubits: 3 lies between 0 and 4, 5 does not.
    EXPECT_TRUE(picture.has_overlap(qubits, spans));
    qubits = {5};
    EXPECT_FALSE(picture.has_overlap(qubits, spans));
}

TEST(DrawPicture, WrapsAtTheLineWidthBeforeTheLastThreeLayers)
{
    QCircuit c;
    for (int k = 0; k < 5; ++k)
        c << H(0);
    // At width 12 the first two H layers each take a line of their own, ending in ">" marks. The
    // last three stay together on the final line.
    EXPECT_EQ(draw(c, {0}, 12), joined({
                                    "          ┌─┐ >",
                                    "q_0:  |0>─┤H├ >",
                                    "          └─┘ >",
                                    " c :   / ═",
                                    "          ",
                                    "",
                                    "         ┌─┐ >",
                                    "q_0:  |0>┤H├ >",
                                    "         └─┘ >",
                                    " c :   / ",
                                    "         ",
                                    "",
                                    "         ┌─┐ ┌─┐ ┌─┐ ",
                                    "q_0:  |0>┤H├ ┤H├ ┤H├ ",
                                    "         └─┘ └─┘ └─┘ ",
                                    " c :   / ",
                                    "         ",
                                    "",
                                }));

    // Counts the lines the picture was split into, since each line repeats the q_0 label.
    auto lines_of = [](const std::string& picture) {
        size_t count = 0;
        for (size_t at = picture.find("q_0:"); at != std::string::npos; at = picture.find("q_0:", at + 1))
            ++count;
        return count;
    };
    // After the first layer the line is 14 columns: 14 does not wrap, 13 does.
    QCircuit four;
    for (int k = 0; k < 4; ++k)
        four << H(0);
    EXPECT_EQ(lines_of(draw(four, {0}, 14)), 1u);
    EXPECT_EQ(lines_of(draw(four, {0}, 13)), 2u);
    // Width 1 leaves each layer before the last three on a line of its own: five layers give 2 + 1
    // = 3 lines. Width 0 means no wrapping.
    EXPECT_EQ(lines_of(draw(c, {0}, 1)), 3u);
    EXPECT_EQ(lines_of(draw(c, {0}, 0)), 1u);
}

TEST(DrawPicture, OperationOnAQubitWithoutWireIsRefused)
{
    QCircuit c;
    c << H(5);
    // Qubit 5 has no wire when only qubit 0 is given to init, and drawing it throws rather than
    // adding a wire.
    EXPECT_THROW(draw(c, {0}), std::out_of_range);
}

TEST(DrawPicture, KrausOperationsDrawNothing)
{
    QProg p;
    p << H(0);
    QProg with_kraus = p;
    with_kraus << Karus({0}, KarusMatrices{{1.0, 0.0, 0.0, 1.0}});
    // Comparing with the same program without the Kraus operation shows it adds no column and no
    // layer.
    EXPECT_EQ(draw(with_kraus, {0}), draw(p, {0}));
}

TEST(DrawPicture, NestedCircuitsAndProgramsAsOneBox)
{
    QCircuit inner;
    inner << H(0) << CNOT(0, 1);
    DrawPicture picture(QProg(), kAll, 0);
    std::vector<size_t> qubits{0, 1};
    picture.init(qubits, qubits);
    // std::in_place_index picks the variant alternative by position: 1 holds a QCircuit here and 4
    // a QProg. Each is drawn as a single frame labelled with its m_name.
    picture.layers = {{QProgOperation(std::in_place_index<1>, inner)}};
    picture.draw_by_layer();
    const std::string text = picture.present("");
    EXPECT_NE(text.find("│  " + inner.m_name + "  │"), std::string::npos) << text;

    QProg single;
    single << H(1);
    DrawPicture prog_picture(QProg(), kAll, 0);
    prog_picture.init(qubits, qubits);
    prog_picture.layers = {{QProgOperation(std::in_place_index<4>, single)}};
    prog_picture.draw_by_layer();
    // A program on one wire is drawn as a one-wire frame.
    EXPECT_NE(prog_picture.present("").find("┤" + single.m_name + "├"), std::string::npos);
}

TEST(DrawPicture, TimeSequenceColumn)
{
    DrawPicture picture(QProg(), kAll, 0);
    std::vector<size_t> qubits{0, 1};
    picture.init(qubits, qubits);
    // time_sequence must be set before the column is appended. 12 takes two columns, so the first
    // wire gets the number and one wire glyph, and later wires get the colon only.
    picture.time_sequence = 12;
    picture.append_time_sequence_line();
    EXPECT_EQ(picture.quantum_wires.at(0).back()->get_top_str(), "          12");
    EXPECT_EQ(picture.quantum_wires.at(0).back()->get_mid_str(), "q_0:  |0>─:─");
    EXPECT_EQ(picture.quantum_wires.at(1).back()->get_mid_str(), "q_1:  |0>─:");
}

TEST(DrawPicture, QubitListHelpers)
{
    DrawPicture picture(QProg(), kAll, 0);
    std::vector<size_t> a{3, 1, 1, 2};
    std::vector<size_t> b{1, 4};
    EXPECT_EQ(picture.get_qvec_difference(a, b), (std::vector<size_t>{1, 2, 3}));
    EXPECT_TRUE(picture.is_qubit_in_vec(2, a));
    EXPECT_FALSE(picture.is_qubit_in_vec(-1, a));
}

TEST(PictureFile, PicturesFollowEachOtherWithBanners)
{
    TempDir dir;
    const auto path = dir.path() / "pictures.txt";
    {
        // Written first to show that the writer replaces an existing file rather than appending to
        // it.
        std::ofstream old(path);
        old << "old contents";
    }
    {
        // Kept in its own block so the writer is destroyed before the file is read.
        WriteQCircuitTextFile writer(path.string());
        writer.write("one");
        writer.write("two");
        writer.write("three");
    }
    const std::string banner0 = "\n\n\n//-----------------------  QCircuit_0 END -----------------------\n\n\n";
    const std::string banner1 = "\n\n\n//-----------------------  QCircuit_1 END -----------------------\n\n\n";
    // Each picture ends with a newline. Banners are numbered from 0, and only come between
    // pictures, never after the last one.
    EXPECT_EQ(read_file(path), "one\n" + banner0 + "two\n" + banner1 + "three\n");
}

TEST(PictureFile, UnopenablePathIsReportedAndDrawingGoesOn)
{
    TempDir dir;
    // The parent directory does not exist, so the file cannot be opened.
    const std::string path = (dir.path() / "missing" / "pictures.txt").string();
    WriteQCircuitTextFile writer(path);
    // Written twice to show the same message each time and no exception.
    for (int k = 0; k < 2; ++k) {
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(writer.write("picture"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "DrawText 58 write Can NOT open the output file: " + path + "\n");
    }
    // Failed writes are not counted.
    EXPECT_EQ(writer.picture_count, 0);
}

// The process-wide writer keeps the first path it is given; this is the only
// test of the binary that hands a path to present.
TEST(PictureFile, PresentWritesToTheFirstPathOnly)
{
    TempDir dir;
    const auto first = dir.path() / "first.txt";
    const auto second = dir.path() / "second.txt";
    QCircuit c;
    c << H(0);
    DrawPicture one(c, kAll, 0);
    std::vector<size_t> qubits{0};
    one.init(qubits, qubits);
    one.draw_by_layer();
    const std::string text = one.present(first.string());

    DrawPicture two(c, kAll, 0);
    two.init(qubits, qubits);
    two.draw_by_layer();
    // The second path is ignored, but the returned text is the same.
    EXPECT_EQ(two.present(second.string()), text);

    EXPECT_FALSE(std::filesystem::exists(second));
    const std::string banner = "\n\n\n//-----------------------  QCircuit_0 END -----------------------\n\n\n";
    // Both pictures go to the first file, with banner 0 between them.
    EXPECT_EQ(read_file(first), text + "\n" + banner + text + "\n");
}

TEST(DrawPicture, LoopAndBranchBodiesAreDrawnAsTheirGates)
{
    // The loop's condition bits are not drawn; only its body shows. H and X share a layer, so
    // "└─┘" over "┌─┐" merges into "├─┤".
    auto loop = std::make_shared<QWhileNode>();
    loop->m_cbits = {2};
    loop->m_body = {H(0)};
    QProg outer;
    outer << X(1) << QProg::from_qprog_qwhilenode(loop);
    std::ostringstream printed;
    printed << outer;
    // Frames on neighbouring wires share the row between them.
    EXPECT_EQ(printed.str(), joined({
                                 "          ┌─┐ ",
                                 "q_0:  |0>─┤H├ ",
                                 "          ├─┤ ",
                                 "q_1:  |0>─┤X├ ",
                                 "          └─┘ ",
                                 " c :   / ═",
                                 "          ",
                                 "",
                             }));

    auto branch = std::make_shared<QIFNode>();
    branch->m_cbits = {0};
    branch->m_body = {RX(2, 0.5)};
    QProg qif = QProg::from_qprog_qifnode(branch);
    std::ostringstream branch_text;
    branch_text << qif;
    // Printing through the stream shows parameters, so RX appears with eight decimals.
    EXPECT_NE(branch_text.str().find("\nq_2:  |0>─┤RX(0.50000000)├ \n"), std::string::npos) << branch_text.str();
}

TEST(DrawPicture, ContinuationLinesRepeatTheLabels)
{
    QCircuit c;
    for (int k = 0; k < 5; ++k)
        c << H(0);
    // Width 12 forces continuation lines for the five H layers, which is where the cut labels
    // appear.
    const std::string text = draw(c, {0, 1000, 1000000}, 12);
    // The first nine columns of each first line, without the wire glyph; a
    // label longer than that is kept whole.
    for (const char* label : {"\nq_0:  |0>┤H├ >\n", "\nq_1000:|0─── >\n", "\nq_1000000:── >\n", "\n c :   / \n"})
        EXPECT_NE(text.find(label), std::string::npos) << label << text;
}
