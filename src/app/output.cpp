#include "app/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <span>
#include <type_traits>

#include "app/inert_output.h"
#include "app/walk.h"
#include "platform/core/fdostream.h"
#include "platform/core/memory.h"
#include "platform/core/strings.h"
#include "platform/text/csv.h"
#include "platform/text/sink.h"
#include "platform/text/tabwriter.h"
#include "platform/text/width.h"
#include "tervano/request.h"

namespace tv::app {
namespace {

// Why the stream failed: a reader that went away, or something else.
Error StreamError(std::ostream& out) {
  int e = errno;
  if (auto* fd = dynamic_cast<FdOStream*>(&out); fd && fd->last_errno()) e = fd->last_errno();
  if (e == EPIPE) return MakeError<BrokenPipeError>();
  return MakeError<text::WriteError>(e ? std::strerror(e) : "output stream failed", e);
}

// Hands text to the stream; flush at the end reports what a buffer hid.
Error WriteChunk(std::ostream& out, std::string_view text) {
  if (!out) return StreamError(out);
  // Streams do not promise to set errno; clear it so a stale value is never reported.
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) return {};
  return StreamError(out);
}

Error Finish(std::ostream& out) {
  errno = 0;
  out.flush();
  if (out) return {};
  return StreamError(out);
}

// Writes the finished text and flushes, so a closed pipe or a full disk is
// reported here and not lost in a buffer.
Error WriteAll(std::ostream& out, std::string_view text) {
  if (!out) return MakeError<text::WriteError>("output stream is in a failed state", 0);
  if (Error e = WriteChunk(out, text)) return e;
  return Finish(out);
}

// Large outputs go to the stream in pieces of this size instead of being
// held whole in memory.
constexpr size_t kSpillBytes = 64 * 1024;

// A text sink over the stream that keeps the first failure.
struct StreamSpill {
  std::ostream& out;
  Error err;
  void operator()(std::string& text) {
    if (!err) err = WriteChunk(out, text);
    text.clear();
  }
  text::Sink AsSink() {
    return [this](std::string_view chunk) -> Error {
      if (!err) err = WriteChunk(out, chunk);
      return err;
    };
  }
};

// A copy with the members of an "additionalData" object lifted to the top
// level, where top-level members win; "additionalData" itself stays.
json::Object FlattenJSONObject(const json::Object& obj) {
  json::Object out = obj;
  const json::Value* extra = obj.find("additionalData");
  if (!extra || !extra->is_object()) return out;
  for (const auto& [k, v] : extra->as_object()) {
    if (!out.contains(k)) out.set(k, v);
  }
  return out;
}

json::Value ProjectJSONAny(const json::Value& v, const Selection& fields);

json::Array ProjectJSONArray(const json::Array& list, const Selection& fields) {
  json::Array out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(ProjectJSONAny(e, fields));
  return out;
}

// Objects: selected members (those of "additionalData" too). Lists: each
// element. Scalars: {"value": v} when the selection is exactly "value".
json::Value ProjectJSONAny(const json::Value& v, const Selection& fields) {
  if (v.is_object()) return projectJSONObject(v.as_object(), fields);
  if (v.is_array()) return ProjectJSONArray(v.as_array(), fields);
  if (fields.size() == 1 && fields[0] == "value") return json::Object{{"value", v}};
  return v;
}

// The generic form of a value: encoded, then decoded with numbers kept as
// their literal text. Fails with "normalize json output: ..." or
// "decode json output: ...".
Result<json::Value> NormalizeEncoded(const std::function<void(json::Writer&)>& encode) {
  std::string text;
  json::Writer w(text);
  encode(w);
  if (w.error()) return Wrap("normalize json output", w.error());
  auto parsed = json::Parse(text, json::Numbers::Literal);
  if (!parsed) return Wrap("decode json output", parsed.error());
  return parsed;
}

// What "json" writes for a non-empty selection. (With no selection the result
// is written as it is, records in their declaration order.) Pages keep their
// envelope and have each content element projected.
Result<json::Value> ProjectJSONOutput(const OutputValue& value, const Selection& fields) {
  auto normalized = NormalizeEncoded([&](json::Writer& w) { value.Encode(w); });
  if (!normalized || fields.empty()) return normalized;
  if (!value.IsPage()) return ProjectJSONAny(*normalized, fields);
  json::Value& envelope = *normalized;
  if (!envelope.is_object()) return normalized;
  json::Value* content = envelope.as_object().find("content");
  if (!content || !content->is_array()) return normalized;
  *content = ProjectJSONArray(content->as_array(), fields);
  return normalized;
}

// The items "jsonl" writes for a non-empty selection, each projected.
Result<std::vector<json::Value>> ProjectJSONItems(const OutputValue& v, const Selection& fields) {
  std::vector<JSONItem> items;
  v.ForEachItem([&](const JSONItem& item) {
    items.push_back(item);
    return true;
  });
  std::vector<json::Value> out;
  out.reserve(items.size());
  for (const JSONItem& item : items) {
    auto normalized = NormalizeEncoded([&](json::Writer& w) { item.Encode(w); });
    if (!normalized) return normalized.error();
    out.push_back(fields.empty() ? std::move(*normalized) : ProjectJSONAny(*normalized, fields));
  }
  return out;
}

// The "json" document, streamed out as it is encoded.
Error WriteJSONDocument(std::ostream& out, const OutputValue& v, const Selection& fields) {
  std::optional<json::Value> projected;
  if (!fields.empty()) {
    auto p = ProjectJSONOutput(v, fields);
    if (!p) return p.error();
    projected = std::move(*p);
  }
  if (!out) return MakeError<text::WriteError>("output stream is in a failed state", 0);
  std::string text;
  StreamSpill spill{out, {}};
  json::Writer w(text, 2);
  w.SpillTo([&spill](std::string& t) { spill(t); }, kSpillBytes);
  if (projected) w.Write(*projected);
  else json::EncodeTo(w, v);
  if (w.error()) return w.error();
  text.push_back('\n');
  spill(text);
  if (spill.err) return spill.err;
  return Finish(out);
}

Error WriteJSONLines(std::ostream& out, const OutputValue& v, const Selection& fields) {
  std::string text;
  json::Writer w(text);
  Error encode_err;
  StreamSpill spill{out, {}};
  if (fields.empty()) {
    v.ForEachItem([&](const JSONItem& item) {
      if (text.size() >= kSpillBytes) {
        spill(text);
        if (spill.err) return false;
      }
      size_t mark = text.size();
      item.Encode(w);
      if (w.error()) {
        // The items before it still go out, as they would line by line.
        text.resize(mark);
        encode_err = w.error();
        return false;
      }
      text.push_back('\n');
      return true;
    });
    if (spill.err) return spill.err;
  } else {
    auto items = ProjectJSONItems(v, fields);
    if (!items) return items.error();
    for (const json::Value& item : *items) {
      if (text.size() >= kSpillBytes) {
        spill(text);
        if (spill.err) return spill.err;
      }
      w.Write(item);
      text.push_back('\n');
    }
  }
  if (!text.empty()) {
    spill(text);
    if (spill.err) return spill.err;
    if (Error e = Finish(out)) return e;
  }
  return encode_err;
}

}  // namespace

Error HandleCommandResult(std::ostream& out, const OutputValue& v, const Error& err, Format format,
                          const std::vector<std::string>& fields) {
  if (!err) return WriteOutput(out, v, format, fields);
  if (const tervano::DryRunError* dry = tervano::IsDryRun(err)) {
    // A preview describes a request, not a result: format and selection do not apply.
    auto text = json::Marshal(dry->Preview, 2);
    if (!text) return text.error();
    text->push_back('\n');
    return WriteAll(out, *text);
  }
  return err;
}

Error WriteOutput(std::ostream& out, const OutputValue& v, Format format, const std::vector<std::string>& fields) {
  switch (format) {
    case Format::JSON: return WriteJSONDocument(out, v, fields);
    case Format::JSONL: return WriteJSONLines(out, v, fields);
    case Format::CSV:
    case Format::Table: {
      auto table = v.Table(fields);
      if (!table) return table.error();
      // CSV stays faithful to the data in a file or pipe; what a person
      // sees is made inert.
      if (format == Format::Table) return writeTable(out, InertTable(std::move(*table)));
      if (WritesToTerminal(out)) return writeCSV(out, InertTable(std::move(*table)));
      return writeCSV(out, *table);
    }
  }
  return {};
}

namespace {

constexpr text::TabWriter::Options kTableLayout{.minwidth = 0, .tabwidth = 2, .padding = 2, .padchar = ' ', .flags = 0};
constexpr size_t kTablePadding = 2;

// Every line through the elastic tab-stop writer: cells joined by tabs.
// `line(i, text)` appends the cells of line i (the header is line 0).
Error TabWriterLines(std::ostream& out, size_t lines, const std::function<void(size_t, std::string&)>& line) {
  StreamSpill spill{out, {}};
  text::TabWriter w(spill.AsSink(), kTableLayout);
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text.clear();
    line(i, text);
    text.push_back('\n');
    w.Write(text);
  }
  if (Error e = w.Flush()) return e;
  return Finish(out);
}

// A tab or a line feed, which start a new cell or line in the tab writer.
bool SplitsLayout(std::string_view cell) {
  for (char ch : cell)
    if (ch == '\t' || ch == '\n') return true;
  return false;
}

void JoinCells(const std::vector<std::string_view>& cells, std::string& text) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) text.push_back('\t');
    text += cells[i];
  }
}

}  // namespace

namespace {

// CSV lines of a table: the header when asked, then the rows; with columns,
// each row's cells are put in that order (an unknown column empty).
Error WriteCSVLines(std::ostream& out, const TableSource& table, bool header,
                    const std::vector<std::string>* columns) {
  if (!out) return MakeError<text::WriteError>("output stream is in a failed state", 0);
  StreamSpill spill{out, {}};
  text::CsvWriter w(spill.AsSink());
  // The writer keeps its first error and Flush returns it.
  if (header) (void)w.Write(table.header);
  std::vector<std::optional<size_t>> from;
  if (columns) {
    for (const std::string& name : *columns) {
      auto at = std::find(table.header.begin(), table.header.end(), name);
      from.push_back(at == table.header.end() ? std::nullopt
                                              : std::optional<size_t>(static_cast<size_t>(at - table.header.begin())));
    }
  }
  // One row of cells reused throughout: their buffers are allocated once.
  RowCells row;
  std::vector<std::string_view> placed;
  for (size_t r = 0; r < table.rows && !w.error(); ++r) {
    table.Row(r, row);
    if (!columns) {
      (void)w.Write(std::span<const std::string_view>(row.text));
      continue;
    }
    placed.clear();
    for (const auto& c : from) placed.push_back(c ? row.text[*c] : std::string_view());
    (void)w.Write(std::span<const std::string_view>(placed));
  }
  if (Error e = w.Flush()) return e;
  return Finish(out);
}

}  // namespace

Error writeCSV(std::ostream& out, const TableSource& table) { return WriteCSVLines(out, table, true, nullptr); }

Error RowWriter::Write(const OutputValue& rows) {
  if (!Streams()) return WriteOutput(out_, rows, format_, fields_);
  if (format_ == Format::JSONL) return WriteJSONLines(out_, rows, fields_);
  auto table = rows.Table(fields_);
  if (!table) return table.error();
  // What a person sees is made inert, as in a one-page CSV.
  TableSource t = WritesToTerminal(out_) ? InertTable(std::move(*table)) : std::move(*table);
  // The columns of later rows are those of the first: the header is out.
  const bool first = !began_;
  if (first) header_ = t.header;
  began_ = true;
  return WriteCSVLines(out_, t, first, first ? nullptr : &header_);
}

Error RowWriter::Add(const OutputValue& rows) {
  if (Streams()) return Write(rows);
  // json gathered: the document written at End is the one a whole list
  // gives, so a failure before the end leaves nothing written.
  if (!json_) {
    json_ = std::make_unique<json::Writer>(text_, 2);
    // Pieces are moved out whole and the next one starts with its room, so
    // no text is copied twice; they are large and on huge pages where the
    // system has them, as a page fault per 4 KiB costs more than the text.
    constexpr size_t kPiece = size_t{4} << 20;
    auto fresh = [](std::string& t) {
      t = std::string();
      t.reserve(kPiece + kPiece / 8);
      AdviseHugePages(t.data(), t.capacity());
    };
    fresh(text_);
    json_->SpillTo(
        [this, fresh](std::string& t) {
          pieces_.push_back(std::move(t));
          fresh(t);
        },
        kPiece);
    json_->BeginArray();
  }
  rows.ForEachItem([&](const JSONItem& item) {
    item.Encode(*json_);
    return !json_->error();
  });
  return json_->error();
}

Error RowWriter::End(const OutputValue& empty) {
  if (json_) {
    json_->EndArray();
    if (json_->error()) return json_->error();
    text_.push_back('\n');
    if (!out_) return MakeError<text::WriteError>("output stream is in a failed state", 0);
    for (const std::string& piece : pieces_)
      if (Error e = WriteChunk(out_, piece)) return e;
    if (Error e = WriteChunk(out_, text_)) return e;
    return Finish(out_);
  }
  if (format_ != Format::CSV || began_) return Finish(out_);
  began_ = true;
  auto table = empty.Table(fields_);
  if (!table) return table.error();
  if (WritesToTerminal(out_)) return writeCSV(out_, InertTable(std::move(*table)));
  return writeCSV(out_, *table);
}

// All lines have the same number of cells, so each column but the last is
// one block over the whole table: its width is known after one pass over
// the cells, and a second pass writes them padded without keeping any.
// A cell holding a tab or a line feed splits cells or lines; such tables go
// through the tab writer, which lays them out. Inert cells hold neither.
Error writeTable(std::ostream& out, const TableSource& table) {
  if (!out) return MakeError<text::WriteError>("output stream is in a failed state", 0);
  const size_t ncols = table.header.size();
  const size_t lines = table.rows + 1;
  // The cells of a line, the header being line 0; one row of buffers reused.
  const std::vector<std::string_view> header(table.header.begin(), table.header.end());
  RowCells cells;
  auto cells_of = [&](size_t line) -> const std::vector<std::string_view>& {
    if (line == 0) return header;
    table.Row(line - 1, cells);
    return cells.text;
  };
  std::vector<size_t> widths(ncols, 0);
  bool plain = true;
  for (size_t l = 0; l < lines && plain; ++l) {
    const std::vector<std::string_view>& row = cells_of(l);
    for (size_t c = 0; c < ncols; ++c) {
      if (!table.inert && SplitsLayout(row[c])) {
        plain = false;
        break;
      }
      if (c + 1 < ncols) widths[c] = std::max(widths[c], text::RuneCount(row[c]));
    }
  }
  if (!plain) {
    return TabWriterLines(out, lines, [&](size_t l, std::string& text) { JoinCells(cells_of(l), text); });
  }
  StreamSpill spill{out, {}};
  std::string text;
  for (size_t l = 0; l < lines; ++l) {
    const std::vector<std::string_view>& row = cells_of(l);
    for (size_t c = 0; c < ncols; ++c) {
      std::string_view t = row[c];
      text += t;
      if (c + 1 < ncols) text.append(widths[c] + kTablePadding - text::RuneCount(t), ' ');
    }
    text.push_back('\n');
    if (text.size() >= kSpillBytes) {
      spill(text);
      if (spill.err) return spill.err;
    }
  }
  spill(text);
  if (spill.err) return spill.err;
  return Finish(out);
}

json::Object projectJSONObject(const json::Object& obj, const std::vector<std::string>& fields) {
  json::Object flat = FlattenJSONObject(obj);
  if (fields.empty()) return flat;
  std::vector<json::Object::Member> picked;
  for (const auto& name : fields) {
    if (const json::Value* v = flat.find(name)) picked.emplace_back(name, *v);
  }
  if (picked.empty()) return flat;
  return json::Object::FromUnsorted(std::move(picked));
}

}  // namespace tv::app
