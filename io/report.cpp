/*
 * Turns a finished run into a plain text report or a one-line JSON document, each built in a
 * single string whose room is reserved at the start. The text side collects rows of cells and lets
 * write_table line them up. The JSON side writes through JsonText, which keeps no tree: its calls
 * must come in document order, and the caller must close each bracket it opens. Paths are formed
 * in place on both sides, by grow, put_number and shrink in that order. Results a run does not
 * have are mostly left out, so a reader of the JSON must test for their keys.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "network_file.h"
#include "number_format.h"
#include "trials.h"

namespace netrel {

namespace {

// The visitor gets a pointer to a path's first node and the path's length, not a container.
// `count` must not exceed the number of stored paths, as nothing here checks it.
template <typename Visit>
void for_each_path(const TPathList& pathes, int count, Visit visit) {
    for (int p = 0; p < count; ++p) visit(pathes.path(p), pathes.length(p));
}

// How many paths a report lists.
int listed_count(const TNetwork& network, const TNetModel& model, const TRunOutcome& outcome) {
    // A network of at most kNodes nodes has all its stored paths listed, whatever the flag says; a
    // larger one stops at kReportedPaths unless all were asked for.
    if (outcome.all_paths || network.n() <= kNodes) return model.pathes.count();
    return std::min(model.pathes.count(), kReportedPaths);
}

// Shown in the text report for a figure that does not exist and for one that is infinite. Both
// take several bytes in UTF-8, so they must not be padded by byte count.
constexpr std::string_view kNone = "—";
constexpr std::string_view kInfinite = "∞";

// Only plus infinity gets the sign; a NaN or minus infinity goes on to format_general like an
// ordinary number.
std::string text_of(double value) {
    return std::isinf(value) && value > 0 ? std::string(kInfinite) : format_general(value, '.');
}

// A plain double matches the overload above exactly and never comes here, so callers can pass
// either type without looking at which figures are optional.
std::string text_of(const std::optional<double>& value) { return value ? text_of(*value) : std::string(kNone); }

// A node number and the character before it: at most a sign, ten digits
// and one more.
constexpr std::size_t kDigitsAndComma = 12;

// Room for `most` more characters at the end of `out`, to be written in
// place; shrink() then cuts off what was not used.
char* grow(std::string& out, std::size_t most) {
    const std::size_t size = out.size();
    out.resize(size + most);
    // Taken after the resize, which may move the buffer. The pointer holds only until the string
    // changes size again, so nothing may be appended before shrink().
    return out.data() + size;
}

// `end` must point just past the last byte written in this same string. If grow() was called at
// length 10 and five bytes were written, the length becomes 15.
void shrink(std::string& out, const char* end) { out.resize(static_cast<std::size_t>(end - out.data())); }

// Writes no terminator and returns the place after the number. The caller must have
// kDigitsAndComma bytes free at `at`: the longest value, -2147483648, takes 11 of them, so
// to_chars cannot run out of room and its error code is not looked at.
char* put_number(char* at, std::int32_t number) {
    if (number >= 0 && number < 10) {
        *at++ = static_cast<char>('0' + number);
        return at;
    }
    return std::to_chars(at, at + kDigitsAndComma, number).ptr;
}

// `text` and blanks up to `width` bytes; a longer text as it is.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
    // Counts bytes, not columns, so it suits ASCII labels. A text that fills the width gets no
    // blank after it.
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

// Rows of cells, indented by two and each column as wide as its widest
// cell, two spaces apart; no blanks at the ends of the lines.
void write_table(std::string& text, const std::vector<std::vector<std::string>>& rows) {
    // Two passes are needed: a column's width is known only when every row has been measured. With
    // no rows at all nothing is written, so callers may pass an empty table.
    std::vector<std::size_t> widths;
    // Code points, so that "—" and "∞" take one column each: every byte
    // but the continuation bytes 10xxxxxx of UTF-8.
    const auto width_of = [](const std::string& cell) {
        // The dash "—" is the bytes E2 80 94: the first is counted, the other two have 10 as their
        // top bits and are not, which gives a width of 1.
        return static_cast<std::size_t>(std::count_if(
            cell.begin(), cell.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    for (const auto& row : rows) {
        // Rows may differ in length; the list of widths grows to the longest row and new columns
        // start at 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width_of(row[c]));
    }
    for (const auto& row : rows) {
        // This blank and the one before the first cell make the indent of two.
        text += ' ';
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += ' ';
            text += row[c];
            // Fills the column and adds one blank; the blank before the next cell is the second. A
            // cell 3 wide in a column of 5 gets 3 here and 1 there, so the next column starts 7
            // after this one.
            if (c + 1 < row.size()) text.append(widths[c] - width_of(row[c]) + 1, ' ');
        }
        text += '\n';
    }
}

std::string cut_set_name(const TCutSet& cut, const TExactAnalysis& analysis) {
    std::string name;
    // The numbers in a cut set are positions in analysis.elements, not node numbers, so the set
    // must come from this same analysis.
    for (const int i : cut.elements) {
        if (!name.empty()) name += ", ";
        name += element_name(analysis.elements[i].element);
    }
    return name;
}

// Whatever is not a node element is called a tie.
const char* kind_name(const TFailElement& e) { return e.kind == kNodeElement ? "node" : "tie"; }

const char* kind_name(const TTerminals& terminals) {
    // There is no default label, so a compiler that checks switches can point out a newly added
    // kind; until it gets a case of its own it would be reported as two-terminal.
    switch (terminals.kind) {
        case TTerminals::TKind::k: return "k-terminal";
        case TTerminals::TKind::all: return "all-terminal";
        case TTerminals::TKind::two: break;
    }
    return "two-terminal";
}

// What the exact figures are of, when it is not the trials' start and end.
std::string exact_heading(const TTerminals& terminals) {
    if (terminals.kind == TTerminals::TKind::all)
        return "Exact analysis of all nodes joined (all-terminal), without repair; the trials are between the start "
               "and the end\n";
    if (terminals.kind == TTerminals::TKind::k) {
        std::string nodes;
        // The separator goes before every number but the first: nodes 1, 4 and 7 give "1, 4, 7".
        for (const int v : terminals.nodes) nodes += (nodes.empty() ? "" : ", ") + std::to_string(v);
        return "Exact analysis of nodes " + nodes +
               " joined (k-terminal), without repair; the trials are between the start and the end\n";
    }
    return "Exact analysis, without repair\n";
}

// JSON text written as it is formed, byte for byte as nlohmann::json's
// dump() writes the same values: a report lists up to 109,601 paths, and a
// tree of them would take a million nodes and more time than the run.
// Commas go in by themselves: before every member and every array entry
// but the first.
class JsonText {
public:
    // Holds the string by reference and appends to what is already there; the string must outlive
    // the writer.
    explicit JsonText(std::string& out) : out_(out) {}

    JsonText& begin_object() { return open('{'); }
    JsonText& end_object() { return close('}'); }
    JsonText& begin_array() { return open('['); }
    JsonText& end_array() { return close(']'); }

    // Member names are the report's own, plain ASCII with nothing to escape.
    JsonText& key(std::string_view name) {
        separate();
        out_ += '"';
        out_ += name;
        out_ += "\":";
        // The value after the colon belongs to this member and must take no comma; writing it
        // clears the flag again for the next key.
        first_ = true;
        return *this;
    }

    // A double in the shortest form that reads back exactly, in the
    // library's own notation ("1.0", "2e-07"); one that is not finite, or
    // that does not exist, is null.
    JsonText& value(double number) {
        separate();
        // JSON has no notation for infinity or NaN, and the conversion below takes finite numbers
        // only.
        if (!std::isfinite(number)) {
            out_ += "null";
            return *this;
        }
        char digits[64];
        // Comes from the library's internal namespace, not its public interface, so an upgrade of
        // the library may change it. It writes no terminator; the returned end gives the length.
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, number);
        out_.append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }
    // An infinite figure and an absent one both become null here, while the text report shows them
    // with different signs.
    JsonText& value(const std::optional<double>& number) { return number ? value(*number) : null(); }

    JsonText& value(std::int64_t number) {
        separate();
        if (number >= 0 && number < 10) {
            out_ += static_cast<char>('0' + number);
            return *this;
        }
        // The longest value, -9223372036854775808, takes 20 characters, so the buffer cannot
        // overflow and the error code is not needed.
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        out_.append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }
    // Kept apart from the signed overload, in which a number of 2^63 or more would turn negative.
    JsonText& value(std::uint64_t number) {
        separate();
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        out_.append(digits, static_cast<std::size_t>(end - digits));
        return *this;
    }
    // Both 32-bit types fit in 64 signed bits without loss, up to 4294967295 for the unsigned one.
    JsonText& value(std::int32_t number) { return value(static_cast<std::int64_t>(number)); }
    JsonText& value(std::uint32_t number) { return value(static_cast<std::int64_t>(number)); }

    JsonText& value(bool flag) {
        separate();
        out_ += flag ? "true" : "false";
        return *this;
    }

    // Escaped as the library escapes it.
    JsonText& value(std::string_view text) {
        separate();
        // dump() adds the quotes too. It throws json::type_error on text that is not UTF-8; the
        // exception then leaves json_report, and no report is returned.
        out_ += nlohmann::json(text).dump();
        return *this;
    }
    // Needed for string literals and char pointers: without it the built-in conversion from
    // pointer to bool would win over the one to string_view, and "node" would be written as true.
    JsonText& value(const char* text) { return value(std::string_view(text)); }

    // A value already written as JSON text.
    JsonText& raw(std::string_view text) {
        // Nothing checks or escapes the text, so it must be exactly one complete JSON value.
        separate();
        out_ += text;
        return *this;
    }

    JsonText& null() {
        separate();
        out_ += "null";
        return *this;
    }

    // A path's nodes as one array, formed in place and not a character at a
    // time: one append per character would cost more than the rest.
    JsonText& nodes(const std::int32_t* nodes, int length) {
        // The comma has to go in before grow(), because an append between grow() and shrink()
        // would make `end` invalid.
        separate();
        // Two bytes for the brackets and 12 for each node with its comma. The path 0, 12, 9 gets
        // 38 bytes, uses 8 for "[0,12,9]" and gives back 30; an empty path gives "[]".
        char* end = grow(out_, static_cast<std::size_t>(length) * kDigitsAndComma + 2);
        *end++ = '[';
        for (int i = 0; i < length; ++i) {
            if (i > 0) *end++ = ',';
            end = put_number(end, nodes[i]);
        }
        *end++ = ']';
        shrink(out_, end);
        return *this;
    }

    // One array of values of mixed types, each written by its own overload. The fold over the
    // comma operator runs from left to right, so the entries keep the order of the arguments.
    template <typename... Values>
    JsonText& row(const Values&... values) {
        begin_array();
        (value(values), ...);
        return end_array();
    }

private:
    // Called before every key, value and opening bracket, but not before a closing one. For row(1,
    // 2) the bracket sets the flag, 1 goes in without a comma and clears it, and 2 gets a comma.
    void separate() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    JsonText& open(char bracket) {
        // The bracket is itself an entry of the level around it, so it may need a comma before the
        // flag is set for the new level.
        separate();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonText& close(char bracket) {
        out_ += bracket;
        // Whatever follows on the outer level comes after this finished entry and needs a comma,
        // even if the closed array was empty. That is why one flag is enough and no stack of
        // levels is kept.
        first_ = false;
        return *this;
    }

    std::string& out_;
    // True at the start, after an opening bracket and after a key: the places where the next item
    // takes no comma.
    bool first_ = true;
};

// Writes members into an object the caller has opened and must close, so the caller can add more
// members to it. A node element gets both j and k as well.
void write_element(JsonText& json, const TFailElement& e) {
    json.key("kind").value(kind_name(e)).key("j").value(e.j).key("k").value(e.k);
}

void write_ends(JsonText& json, std::pair<int, int> ends) {
    json.key("ends").begin_array().value(ends.first).value(ends.second).end_array();
}

// Writes the whole "exact" value, so its key must be written just before. The outcome is passed
// too because the ranking of added ties and the plan are kept there, though they appear inside
// this object.
void write_exact(JsonText& json, const TExactOutcome& exact, const TRunOutcome& outcome) {
    const TExactAnalysis& analysis = exact.analysis;
    json.begin_object();
    json.key("mttf").value(analysis.mttf);
    json.key("at").value(analysis.at);
    json.key("R_at").value(analysis.R_at);
    json.key("Q_at").value(analysis.Q_at);
    json.key("curve").begin_array();
    for (const TReliabilityPoint& p : exact.curve) json.row(p.t, p.R);
    json.end_array();
    json.key("importance").begin_array();
    for (const TElementImportance& e : analysis.elements) {
        json.begin_object();
        write_element(json, e.element);
        json.key("rate").value(e.element.rate);
        json.key("birnbaum").value(e.birnbaum);
        json.key("criticality").value(e.criticality);
        json.key("raw").value(e.raw);
        json.key("rrw").value(e.rrw);
        json.key("mttf_if_perfect").value(e.mttf_if_perfect);
        json.end_object();
    }
    json.end_array();
    json.key("cut_sets").begin_array();
    for (const TCutSet& cut : analysis.cut_sets) {
        json.begin_object().key("elements").begin_array();
        // Each element is written out in full rather than as its position, so a reader need not
        // look it up in "importance".
        for (const int i : cut.elements) {
            json.begin_object();
            write_element(json, analysis.elements[i].element);
            json.end_object();
        }
        json.end_array();
        json.key("probability").value(cut.probability);
        json.end_object();
    }
    json.end_array();
    // The larger of the two, so that the count is not below the number listed: a count of 500 with
    // 100 sets listed gives 500, a count of 0 with 12 listed gives 12.
    json.key("cut_set_count").value(std::max<std::int64_t>(analysis.cut_set_count,
                                                            static_cast<std::int64_t>(analysis.cut_sets.size())));
    // The cast picks one overload: on some platforms size_t is a different type from uint64_t, and
    // the call would be ambiguous without it.
    json.key("cut_sets_listed").value(static_cast<std::uint64_t>(analysis.cut_sets.size()));
    json.key("cut_sets_up_to").value(analysis.cut_sets_up_to);
    json.key("method").value(analysis.method == TExactMethod::frontier ? "frontier" : "recursion");
    json.key("width").value(analysis.width);
    json.key("lives").begin_object();
    json.key("b10").value(exact.lives.b10);
    json.key("median").value(exact.lives.median);
    json.key("b90").value(exact.lives.b90);
    json.end_object();
    json.key("kind").value(kind_name(analysis.terminals));
    json.key("terminals").begin_array();
    for (const int v : analysis.terminals.nodes) json.value(static_cast<std::int32_t>(v));
    json.end_array();
    // The key is missing when there is no availability; when it is there, single figures in it can
    // still be null.
    if (const auto& a = analysis.availability) {
        json.key("availability").begin_object();
        json.key("steady").value(a->steady);
        json.key("at").value(a->at);
        json.key("frequency").value(a->frequency);
        json.key("mean_up").value(a->mean_up);
        json.key("mean_down").value(a->mean_down);
        json.end_object();
    }
    if (!analysis.groups.empty()) {
        json.key("groups").begin_array();
        for (const TGroupImportance& group : analysis.groups) {
            json.begin_object();
            json.key("name").value(group.name);
            json.key("rate").value(group.rate);
            json.key("birnbaum").value(group.birnbaum);
            json.key("mttf_if_never").value(group.mttf_if_never);
            json.end_object();
        }
        json.end_array();
    }
    if (const auto& ranking = outcome.added_ties) {
        // Can be larger than the number of entries in "added_ties", when the run covers one shard
        // of the candidates.
        json.key("candidate_count").value(ranking->candidate_count);
        json.key("added_ties").begin_array();
        for (const TAddedTie& tie : ranking->added) {
            json.begin_object();
            write_ends(json, tie.ends);
            json.key("mttf").value(tie.mttf);
            json.key("R_at").value(tie.R_at);
            json.key("mttf_gain").value(tie.mttf_gain);
            json.key("R_gain").value(tie.R_gain);
            json.end_object();
        }
        json.end_array();
    }
    if (!outcome.added_plan.empty()) {
        json.key("added_plan").begin_array();
        // The order matters: the figures of a step hold for the network with all the earlier ties
        // already added.
        for (const TPlanStep& step : outcome.added_plan) {
            json.begin_object();
            write_ends(json, step.ends);
            json.key("mttf").value(step.mttf);
            json.key("R_at").value(step.R_at);
            json.end_object();
        }
        json.end_array();
    }
    json.end_object();
}

// A node as the text report names it: its number, and its name when it has one.
std::string node_text(const TNetwork& network, int v) {
    // `v` must be a valid node number of this network, as the index is not checked. Node 3 named
    // Pump gives "3 (Pump)", without a name just "3".
    const std::string& name = network.nodes[static_cast<std::size_t>(v)].name;
    return name.empty() ? std::to_string(v) : std::to_string(v) + " (" + name + ")";
}

std::string ends_text(const TNetwork& network, std::pair<int, int> ends) {
    return node_text(network, ends.first) + " – " + node_text(network, ends.second);
}

// The design questions, after the exact analysis: the best candidate ties,
// the greedy plan, the average reliability of all pairs and the weakest.
void write_design_text(std::string& text, const TNetwork& network, const TRunOutcome& outcome) {
    // Limits the tables of candidate ties and of pairs; the plan is printed whole, and the JSON
    // report lists all of them.
    constexpr std::size_t kShown = 20;
    if (const auto& ranking = outcome.added_ties) {
        text += "Candidate ties: " + std::to_string(ranking->candidate_count);
        if (ranking->added.size() != static_cast<std::size_t>(ranking->candidate_count))
            text += " (" + std::to_string(ranking->added.size()) + " in this shard)";
        text += ", the best " + std::to_string(std::min(kShown, ranking->added.size())) + " by the mean's gain\n";
        std::vector<std::vector<std::string>> rows;
        if (!ranking->added.empty()) rows.push_back({"tie", "MTTF", "gain", "R(t)", "gain"});
        // Takes the first entries as they stand, relying on the ranking to be in order of the
        // mean's gain already; unlike the pairs below, nothing is sorted here.
        for (std::size_t i = 0; i < ranking->added.size() && i < kShown; ++i) {
            const TAddedTie& tie = ranking->added[i];
            rows.push_back({ends_text(network, tie.ends), text_of(tie.mttf), text_of(tie.mttf_gain),
                            format_general(tie.R_at, '.'), format_general(tie.R_gain, '.')});
        }
        write_table(text, rows);
    }
    if (!outcome.added_plan.empty()) {
        text += "Ties added one after another, each the best given the ones before: " +
                std::to_string(outcome.added_plan.size()) + '\n';
        std::vector<std::vector<std::string>> rows = {{"tie", "MTTF", "R(t)"}};
        for (const TPlanStep& step : outcome.added_plan)
            rows.push_back({ends_text(network, step.ends), text_of(step.mttf), format_general(step.R_at, '.')});
        write_table(text, rows);
    }
    if (const auto& study = outcome.pairs) {
        text += "Pairs of nodes: " + std::to_string(study->pair_count);
        if (study->pairs.size() != static_cast<std::size_t>(study->pair_count))
            text += " (" + std::to_string(study->pairs.size()) + " in this shard)";
        text += "\nATTR  " + format_general(study->attr, '.') + '\n';
        // Pointers are sorted in place of the figures, so the study keeps its own order and no
        // figures are copied. They hold as long as the outcome does.
        std::vector<const TPairFigures*> weakest;
        for (const TPairFigures& pair : study->pairs) weakest.push_back(&pair);
        const std::size_t shown = std::min(kShown, weakest.size());
        // Puts only the first `shown` in order and leaves the rest unsorted: of the 4950 pairs of
        // 100 nodes, 20 are ranked. With no pairs the range is empty and nothing happens.
        std::partial_sort(weakest.begin(), weakest.begin() + static_cast<std::ptrdiff_t>(shown), weakest.end(),
                          [](const TPairFigures* x, const TPairFigures* y) {
                              // Equal reliabilities are ordered by the ends, since partial_sort
                              // promises no order for equals: at the same R(t), pair (0, 3) comes
                              // before (1, 2).
                              if (x->R_at != y->R_at) return x->R_at < y->R_at;
                              return x->ends < y->ends;
                          });
        text += "The " + std::to_string(shown) + " weakest pairs at t\n";
        std::vector<std::vector<std::string>> rows;
        if (shown > 0) rows.push_back({"pair", "R(t)", "MTTF"});
        for (std::size_t i = 0; i < shown; ++i)
            rows.push_back({ends_text(network, weakest[i]->ends), format_general(weakest[i]->R_at, '.'),
                            text_of(weakest[i]->mttf)});
        write_table(text, rows);
    }
}

}  // namespace

std::string text_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome) {
    const TPathList& pathes = model.pathes;
    const int listed = listed_count(network, model, outcome);
    std::string text;
    // The paths make nearly all of the report: room for them and the rest
    // from the start, so that the text is not copied as it grows.
    text.reserve(pathes.nodes.size() * 2 + static_cast<std::size_t>(listed) * 3 + 4096);
    // The longest label, Tdown, has five letters, so a width of 6 leaves at least one blank before
    // the value.
    const auto figure = [&text](std::string_view label, const std::string& value) {
        append_padded(text, label, 6);
        text += value;
        text += '\n';
    };

    text += "Paths from node " + std::to_string(model.settings.jstart) + " to node " + std::to_string(model.settings.jend) + ": ";
    if (pathes.complete) {
        text += std::to_string(pathes.count()) + '\n';
    } else {
        text += "at least " + std::to_string(pathes.found) + " (the list stops there)\n";
    }
    // A network can have a million paths: each line is formed in place, not
    // a character at a time.
    for_each_path(pathes, listed, [&text](const std::int32_t* nodes, int length) {
        // The two extra bytes are the leading blank and the line's end; each node takes at most 12
        // with its blank. Nothing else may touch `text` until shrink().
        char* end = grow(text, static_cast<std::size_t>(length) * kDigitsAndComma + 2);
        *end++ = ' ';
        for (int i = 0; i < length; ++i) {
            *end++ = ' ';
            end = put_number(end, nodes[i]);
        }
        *end++ = '\n';
        shrink(text, end);
    });
    // Counts the stored paths left out of the list; if the search stopped early, paths it did not
    // reach are not in this number.
    if (listed < pathes.count())
        text += "  … " + std::to_string(pathes.count() - listed) + " more (--paths lists them all)\n";

    if (const auto& graph = outcome.merged_ties_and_dropped_loops) {
        text += "Graph file: " + std::to_string(graph->first) + " repeated ties merged, " +
                std::to_string(graph->second) + " loops dropped\n";
    }
    text += "Failure elements: " + std::to_string(outcome.elements.size()) + '\n';
    for (const TFailElement& e : outcome.elements) {
        text += "  ";
        append_padded(text, element_name(e), 9);
        text += format_general(e.rate, '.');
        text += '\n';
    }

    // The chart decides whether any figures of the trials are printed at all; without it
    // model.results is not read.
    if (outcome.chart) {
        figure("Tc", format_general(model.results.Tc, '.'));
        // A negative Tmin is printed as 0, so -1 becomes 0; the JSON report gives the value as it
        // is.
        figure("Tmin", format_general(model.results.Tmin < 0 ? 0.0 : model.results.Tmin, '.'));
        figure("Tmax", format_general(model.results.Tmax, '.'));
        figure("Trep", format_general(model.results.Trep, '.'));
        figure("Kr", format_general(model.results.Kr, '.'));
        figure("Tc95", model.results.Tc_ci95 ? format_general(model.results.Tc_ci95->low, '.') + " … " +
                                           format_general(model.results.Tc_ci95->high, '.')
                                     : std::string(kNone));
        // The warning appears only when there is something to warn of, while the JSON report gives
        // the count whenever it gives the trials' figures, zero included.
        if (model.results.capped_intervals > 0) {
            text += "Warning: " + std::to_string(model.results.capped_intervals) +
                    " failure intervals were drawn conditioned on staying below " + kMaxIntervalText +
                    ": the trials describe that bounded model, not the network's exact mean time to failure\n";
        }
    }
    if (!network.groups.empty()) {
        text += "Groups: " + std::to_string(network.groups.size()) + '\n';
        text += "Groups whose strike alone parts the terminals: " + std::to_string(outcome.critical_groups.size()) +
                '\n';
        std::vector<std::vector<std::string>> rows;
        // Positions in network.groups, turned into names and rates for the table. With no critical
        // group the table is empty and only the count line remains.
        for (const int g : outcome.critical_groups) {
            const TGroup& group = network.groups[static_cast<std::size_t>(g)];
            rows.push_back({group.name, format_general(group.rate, '.')});
        }
        write_table(text, rows);
    }
    if (!outcome.trials_error.empty()) text += "Trials not run: " + outcome.trials_error + '\n';
    if (outcome.exact) {
        const TExactAnalysis& analysis = outcome.exact->analysis;
        text += exact_heading(analysis.terminals);
        figure("MTTF", text_of(analysis.mttf));
        figure("t", format_general(analysis.at, '.'));
        figure("R(t)", format_general(analysis.R_at, '.'));
        text += "Importance at t: " + std::to_string(analysis.elements.size()) + '\n';
        if (!analysis.elements.empty()) {
            std::vector<std::vector<std::string>> rows = {
                {"element", "rate", "Birnbaum", "criticality", "RAW", "RRW", "MTTF if perfect"}};
            for (const TElementImportance& e : analysis.elements) {
                // The cells must follow the order of the seven headings above. text_of is used
                // where a figure may need a sign instead of a number.
                rows.push_back({element_name(e.element), format_general(e.element.rate, '.'),
                                format_general(e.birnbaum, '.'), text_of(e.criticality), text_of(e.raw),
                                text_of(e.rrw), text_of(e.mttf_if_perfect)});
            }
            write_table(text, rows);
        }
        text += "Minimal cut sets of up to " + std::to_string(analysis.cut_sets_up_to) +
                " elements: " + std::to_string(std::max<std::int64_t>(analysis.cut_set_count,
                                                                      static_cast<std::int64_t>(analysis.cut_sets.size())));
        // Compares the stored count, not the larger value printed above: 500 against 100 listed
        // adds the note, 0 against 12 does not.
        if (analysis.cut_set_count > static_cast<std::int64_t>(analysis.cut_sets.size()))
            text += " (the " + std::to_string(analysis.cut_sets.size()) + " most probable listed)";
        text += '\n';
        std::vector<std::vector<std::string>> rows;
        for (const TCutSet& cut : analysis.cut_sets)
            rows.push_back({cut_set_name(cut, analysis), format_general(cut.probability, '.')});
        write_table(text, rows);
        if (!analysis.groups.empty()) {
            text += "Importance of the groups at t: " + std::to_string(analysis.groups.size()) + '\n';
            // Hides the outer `rows`, whose cut sets have already been written, so the two tables
            // do not mix.
            std::vector<std::vector<std::string>> rows = {{"group", "rate", "Birnbaum", "MTTF if never"}};
            for (const TGroupImportance& group : analysis.groups)
                rows.push_back({group.name, format_general(group.rate, '.'), format_general(group.birnbaum, '.'),
                                text_of(group.mttf_if_never)});
            write_table(text, rows);
        }
        if (const auto& a = analysis.availability) {
            text += "Availability with repair of every element\n";
            figure("A", format_general(a->steady, '.'));
            figure("A(t)", text_of(a->at));
            figure("Freq", format_general(a->frequency, '.'));
            figure("Tup", text_of(a->mean_up));
            figure("Tdown", text_of(a->mean_down));
        }
    }
    // Stands outside the exact branch because the ranking, the plan and the pairs are separate
    // parts of the outcome, each tested on its own; the JSON report puts the first two inside
    // "exact".
    write_design_text(text, network, outcome);
    if (!outcome.exact_error.empty()) text += "Exact analysis not done: " + outcome.exact_error + '\n';
    figure("Seed", std::to_string(outcome.seed));
    return text;
}

std::string json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome) {
    // The JSON list is all or nothing: where the text report would cut the list short, the "paths"
    // key is missing and "path_count" alone tells how many there were.
    const bool all_paths = outcome.all_paths || network.n() <= kNodes;
    std::string text;
    // Room for the paths, at most 2 bytes a node and 3 a path, and the rest.
    text.reserve((all_paths ? model.pathes.nodes.size() * 2 + static_cast<std::size_t>(model.pathes.count()) * 3
                            : 0) +
                 65536);
    // Writes straight into `text`, so nothing else may be appended to it until the outermost
    // object is closed.
    JsonText json(text);
    // Keys in the order of the text report rather than sorted.
    json.begin_object();
    json.key("seed").value(outcome.seed);
    json.key("start").value(model.settings.jstart);
    json.key("end").value(model.settings.jend);
    json.key("trials").value(model.settings.ntests);
    json.key("bars").value(model.settings.nbars);
    json.key("with_repair").value(model.settings.with_repair);
    json.key("repair_speed").value(model.settings.repair_speed);
    json.key("tie_rate").value(network.frtie);
    json.key("node_rates").begin_array();
    // The rates stand in node order, so a rate's position in the array is its node's number.
    for (const TNode& node : network.nodes) json.value(node.rate);
    json.end_array();
    json.key("threads").value(model.settings.threads);
    json.key("nodes").value(network.n());
    json.key("ties").value(static_cast<std::uint64_t>(network.ties.size()));
    // The two keys appear as soon as the network has names; the start or end node itself may still
    // be without one and then gives an empty string.
    if (network.has_names()) {
        json.key("start_name").value(network.nodes[static_cast<std::size_t>(model.settings.jstart)].name);
        json.key("end_name").value(network.nodes[static_cast<std::size_t>(model.settings.jend)].name);
    }

    if (all_paths) {
        json.key("paths").begin_array();
        for_each_path(model.pathes, model.pathes.count(),
                      [&json](const std::int32_t* nodes, int length) { json.nodes(nodes, length); });
        json.end_array();
    }
    if (const auto& graph = outcome.merged_ties_and_dropped_loops) {
        json.key("merged_ties").value(graph->first);
        json.key("dropped_loops").value(graph->second);
    }
    json.key("path_count").value(model.pathes.found);
    // When this is false, "path_count" is only a lower bound.
    json.key("paths_complete").value(model.pathes.complete);

    json.key("elements").begin_array();
    for (const TFailElement& e : outcome.elements) {
        json.begin_object();
        write_element(json, e);
        json.key("rate").value(e.rate);
        json.end_object();
    }
    json.end_array();

    if (outcome.chart) {
        const TChartData& chart = *outcome.chart;
        json.key("Tc").value(model.results.Tc);
        json.key("Tmin").value(model.results.Tmin);
        json.key("Tmax").value(model.results.Tmax);
        json.key("Trep").value(model.results.Trep);
        json.key("Kr").value(model.results.Kr);
        json.key("capped_intervals").value(model.results.capped_intervals);
        // Slot nbars holds the trials that lasted exactly Tmax.
        json.key("hist_count").begin_array();
        // Writes nbars + 1 numbers, 11 for 10 bars, so hist_count must have at least that many
        // slots.
        for (int i = 0; i <= model.settings.nbars; ++i) json.value(model.results.hist_count[static_cast<std::size_t>(i)]);
        json.end_array();
        json.key("axis_max").value(chart.axis_max);
        json.key("line_points").begin_array();
        for (const TChartPoint& p : chart.line_points) json.row(p.x, p.y);
        json.end_array();
        json.key("bar_points").begin_array();
        for (const TChartPoint& p : chart.bar_points) json.row(p.x, p.y, p.label);
        json.end_array();
        json.key("Tc_sd").value(model.results.Tc_sd);
        json.key("Tc_se").value(model.results.Tc_se);
        // The key is written by itself and the value in either branch; the writer remembers that
        // no comma is due between them.
        json.key("Tc_ci95");
        if (model.results.Tc_ci95) {
            json.row(model.results.Tc_ci95->low, model.results.Tc_ci95->high);
        } else {
            json.null();
        }
        json.key("survival").begin_array();
        // Each entry is an array in the order t, S, low, high, without member names.
        for (const TSurvivalPoint& p : model.results.survival) json.row(p.t, p.S, p.low, p.high);
        json.end_array();
    }
    if (!network.groups.empty()) {
        // Every group of the run, given or generated, as a network file writes it.
        json.key("groups").begin_array();
        // The text is already a complete object; value() would quote it and write it as a string.
        for (const TGroup& group : network.groups) json.raw(group_text(network, group));
        json.end_array();
        json.key("critical_groups").begin_array();
        // Names are written instead of positions, so a reader finds the group by its name in
        // "groups".
        for (const int g : outcome.critical_groups) json.value(network.groups[static_cast<std::size_t>(g)].name);
        json.end_array();
    }
    if (!outcome.trials_error.empty()) json.key("trials_error").value(outcome.trials_error);
    if (outcome.exact) {
        // Leaves the key waiting for its value, which write_exact supplies as one object.
        json.key("exact");
        write_exact(json, *outcome.exact, outcome);
    }
    if (!outcome.exact_error.empty()) json.key("exact_error").value(outcome.exact_error);
    if (const auto& study = outcome.pairs) {
        json.key("pair_count").value(study->pair_count);
        json.key("pairs").begin_array();
        // Every pair of the study, in the study's own order, not just the weakest as in the text
        // report.
        for (const TPairFigures& pair : study->pairs) {
            json.begin_object();
            write_ends(json, pair.ends);
            json.key("R_at").value(pair.R_at);
            json.key("mttf").value(pair.mttf);
            json.end_object();
        }
        json.end_array();
        json.key("attr").value(study->attr);
    }
    json.end_object();
    // Added after the object is closed and past the writer, which would have no use for it: the
    // line's end is not part of the JSON value.
    text += '\n';
    return text;
}

}  // namespace netrel
