/*
 * Captures an environment variable's value, splits two such snapshots into entries and works out
 * which were kept, added or removed between them, then prints both lists. readEnvironment has to
 * run once before the load and once after it, since a snapshot cannot be recovered later.
 * describeChange takes the two snapshots and aligns their entries through markChanges;
 * entriesMarked and printEnvChange only read the EnvChange it returns. The functions share no
 * state of their own: the process environment is the only outside input, and it is never written
 * here.
 */
#include "report/env_diff.h"

#include <windows.h>

#include <string.h>

#include "report/variable_expansion.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// Above this many cells the middle part is not aligned entry by entry: all of it counts
// as removed and added. The library itself only puts entries in front, which never gets here.
const size_t kMaxAlignCells = size_t{4} * 1024 * 1024;

const char kMarkChar[] = {' ', '+', '-'};  // by EntryMark

// A variable that is set but has lost every entry prints "(empty)" and then still lists the
// removed ones, so removed entries do not count as content.
void printEntries(std::string *out, bool set, const std::vector<EnvEntry> &entries) {
  bool anyLeft = false;
  for (const EnvEntry &entry : entries) anyLeft = anyLeft || entry.mark != ENTRY_REMOVED;
  if (!set) {
    appendf(out, "    (not set)\n");
  } else if (!anyLeft) {
    appendf(out, "    (empty)\n");
  }
  for (const EnvEntry &entry : entries) {
    appendf(out, "  %c %s\n", kMarkChar[entry.mark],
            entry.text.empty() ? "(empty entry)" : shown(entry.text).c_str());
  }
}

void appendMarked(std::vector<EnvEntry> *pEntries, const std::vector<std::wstring> &texts,
                  size_t from, size_t to, EntryMark mark) {
  for (size_t i = from; i < to; ++i) pEntries->push_back({texts[i], mark});
}

}  // namespace

EnvValue readEnvironment(const wchar_t *name) {
  EnvValue result;
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // An empty value also returns 0 and need not reset the error code, so a stale
    // ERROR_ENVVAR_NOT_FOUND would make it look unset.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, buffer.data(), (DWORD)buffer.size());
    if (n == 0) {
      // 0 is also the length of a value that is set but empty.
      result.set = GetLastError() != ERROR_ENVVAR_NOT_FOUND;
      return result;
    }
    // On success n leaves out the terminator; when the buffer is too small it includes it. A
    // 255-character value fits the first 256, while one of 256 returns 257 and goes round again.
    if (n < buffer.size()) {
      result.set = true;
      result.value.assign(buffer.data(), n);
      return result;
    }
    // n is the size needed; the value may grow between two calls, so ask again.
    buffer.resize((size_t)n + 1);
  }
}

std::vector<std::wstring> splitEntries(const std::wstring &value) { return splitList(value); }

bool processVariable(const std::wstring &name, std::wstring *pValue) {
  EnvValue value = readEnvironment(name.c_str());
  *pValue = value.value;
  return value.set;
}

std::wstring expandedInProcess(const std::wstring &text) {
  return expandVariables(text, processVariable);
}

std::vector<EnvEntry> markChanges(const std::vector<std::wstring> &before,
                                  const std::vector<std::wstring> &after) {
  std::vector<EnvEntry> marked;
  // What both share at the front and at the back is kept; only the middle is aligned.
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  // Bounded by what the head left, so no entry is counted twice: from a to a;a the head takes one,
  // the tail none, and the second a is added.
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  size_t n = before.size() - head - tail;
  size_t m = after.size() - head - tail;
  appendMarked(&marked, after, 0, head, ENTRY_KEPT);
  // The product bounds the table: 2047 entries on each side give exactly 2048 * 2048 cells and are
  // still aligned, one more on either side is not.
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxAlignCells) {
    appendMarked(&marked, before, head, head + n, ENTRY_REMOVED);
    appendMarked(&marked, after, head, head + m, ENTRY_ADDED);
    appendMarked(&marked, after, head + m, after.size(), ENTRY_KEPT);
    return marked;
  }

  // Longest common subsequence of the middles; its entries are the kept ones.
  std::vector<unsigned> table((n + 1) * (m + 1), 0);
  // cell(i, j) is the longest common length of the middles from i and j onwards. The extra last
  // row and column stay 0, so reading i + 1 or j + 1 is always in range.
  auto cell = [&](size_t i, size_t j) -> unsigned & { return table[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      if (before[head + i] == after[head + j]) {
        cell(i, j) = cell(i + 1, j + 1) + 1;
      } else {
        cell(i, j) = cell(i + 1, j) > cell(i, j + 1) ? cell(i + 1, j) : cell(i, j + 1);
      }
    }
  }
  // Before a;b;c and after x;a;c share the tail c. cell(1, 0) is 0 and cell(0, 1) is 1, so x is
  // added first, then a is kept, b removed and c kept.
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && before[head + i] == after[head + j]) {
      marked.push_back({after[head + j], ENTRY_KEPT});
      ++i;
      ++j;
    } else if (i < n && (j == m || cell(i + 1, j) >= cell(i, j + 1))) {
      // A tie goes to the removal, which puts a replaced entry ahead of its replacement.
      marked.push_back({before[head + i], ENTRY_REMOVED});
      ++i;
    } else {
      marked.push_back({after[head + j], ENTRY_ADDED});
      ++j;
    }
  }
  appendMarked(&marked, after, head + m, after.size(), ENTRY_KEPT);
  return marked;
}

EnvChange describeChange(const char *name, const EnvValue &before, const EnvValue &after) {
  EnvChange change;
  change.name = name;
  change.before = before;
  change.after = after;
  change.beforeEntries = splitEntries(before.value);
  change.entries = markChanges(change.beforeEntries, splitEntries(after.value));
  return change;
}

std::vector<std::wstring> entriesMarked(const EnvChange &change, EntryMark mark) {
  std::vector<std::wstring> texts;
  for (const EnvEntry &entry : change.entries) {
    if (entry.mark == mark) texts.push_back(entry.text);
  }
  return texts;
}

void printEnvChange(std::string *out, const EnvChange &change) {
  std::vector<EnvEntry> beforeEntries;
  for (const std::wstring &entry : change.beforeEntries)
    beforeEntries.push_back({entry, ENTRY_KEPT});
  // Compares the raw values, not the entries: a;b turning into a;b; marks nothing as added or
  // removed, yet is reported as "(changed)".
  bool unchanged =
      change.before.set == change.after.set && change.before.value == change.after.value;
  bool added = !entriesMarked(change, ENTRY_ADDED).empty();
  bool removed = !entriesMarked(change, ENTRY_REMOVED).empty();
  appendf(out, "%s before the load\n", change.name.c_str());
  printEntries(out, change.before.set, beforeEntries);
  appendf(out, "%s after the load%s\n", change.name.c_str(),
          unchanged          ? " (unchanged)"
          : added && removed ? " (+ added, - removed by the load)"
          : added            ? " (+ added by the load)"
          : removed          ? " (- removed by the load)"
                             : " (changed)");
  printEntries(out, change.after.set, change.entries);
}
