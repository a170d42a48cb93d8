#include "env_diff.h"

#include <windows.h>

#include "visible_text.h"

namespace {

// Above this many cells the middle part is not aligned entry by entry: all of it counts
// as added. The library itself only puts entries in front, which never gets here.
const size_t kMaxAlignCells = size_t{4} * 1024 * 1024;

void printEntries(FILE *out, const EnvValue &value, const std::vector<EnvEntry> &entries) {
  if (!value.set) {
    fprintf(out, "    (not set)\n");
    return;
  }
  if (entries.empty()) fprintf(out, "    (empty)\n");
  for (const EnvEntry &entry : entries) {
    fprintf(out, "  %c %s\n", entry.added ? '+' : ' ',
            entry.text.empty() ? "(empty entry)" : visibleText(entry.text).c_str());
  }
}

}  // namespace

EnvValue readEnvironment(const char *name) {
  EnvValue result;
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, buffer.data(), (DWORD)buffer.size());
    if (n == 0) {
      // 0 is also the length of a value that is set but empty.
      result.set = GetLastError() != ERROR_ENVVAR_NOT_FOUND;
      return result;
    }
    if (n < buffer.size()) {
      result.set = true;
      result.value.assign(buffer.data(), n);
      return result;
    }
    // n is the size needed; the value may grow between two calls, so ask again.
    buffer.resize((size_t)n + 1);
  }
}

std::vector<std::string> splitEntries(const std::string &value) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    entries.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<EnvEntry> markAdded(const std::vector<std::string> &before,
                                const std::vector<std::string> &after) {
  std::vector<EnvEntry> marked(after.size());
  for (size_t i = 0; i < after.size(); ++i) marked[i].text = after[i];

  // What both share at the front and at the back is kept; only the middle is aligned.
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  size_t n = before.size() - head - tail;
  size_t m = after.size() - head - tail;
  for (size_t j = 0; j < m; ++j) marked[head + j].added = true;
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxAlignCells) return marked;

  // Longest common subsequence of the middles; its entries are the kept ones.
  std::vector<unsigned> table((n + 1) * (m + 1), 0);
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
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (before[head + i] == after[head + j]) {
      marked[head + j].added = false;
      ++i;
      ++j;
    } else if (cell(i + 1, j) >= cell(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return marked;
}

EnvChange describeChange(const char *name, const EnvValue &before, const EnvValue &after) {
  EnvChange change;
  change.name = name;
  change.before = before;
  change.after = after;
  change.beforeEntries = splitEntries(before.value);
  change.afterEntries = markAdded(change.beforeEntries, splitEntries(after.value));
  return change;
}

void printEnvChange(FILE *out, const EnvChange &change) {
  std::vector<EnvEntry> beforeEntries;
  for (const std::string &entry : change.beforeEntries) beforeEntries.push_back({entry, false});
  bool unchanged =
      change.before.set == change.after.set && change.before.value == change.after.value;
  fprintf(out, "%s before the load\n", change.name.c_str());
  printEntries(out, change.before, beforeEntries);
  bool added = false;
  for (const EnvEntry &entry : change.afterEntries) added = added || entry.added;
  fprintf(out, "%s after the load%s\n", change.name.c_str(),
          unchanged ? " (unchanged)"
          : added   ? " (+ added by the load)"
                    : " (changed)");
  printEntries(out, change.after, change.afterEntries);
}
