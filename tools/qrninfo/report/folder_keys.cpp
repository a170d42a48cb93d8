#include "report/folder_keys.h"

#include "platform/path_separator.h"
#include "platform/text_compare.h"

namespace {

// The length the library compares a directory over: without one ending separator.
size_t comparedLength(const std::string &form) {
  bool endsWithSeparator = false;
  sqloFindLastSeparator(form.c_str(), &endsWithSeparator);
  return endsWithSeparator ? form.size() - 1 : form.size();
}

// The form with the ASCII letters of its single-byte characters folded, and where each
// character begins (a separator counts only there).
std::string folded(const std::string &form, std::vector<bool> *pStarts) {
  std::string out = form;
  if (pStarts != nullptr) pStarts->assign(form.size(), false);
  for (size_t i = 0; i < out.size();) {
    if (pStarts != nullptr) (*pStarts)[i] = true;
    unsigned char c = (unsigned char)out[i];
    // As sqloBeginsWithNoCase walks the prefix: a lead byte with a byte after it keeps both.
    if (sqloIsLeadByte(c) && i + 1 < out.size()) {
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = (char)(c - 'A' + 'a');
    ++i;
  }
  return out;
}

// Whether the first `length` bytes end in a lead byte whose trail byte is not among them: the
// path's byte after it is that trail byte, never a separator.
bool endsInLoneLeadByte(const std::string &form, size_t length) {
  bool lone = false;
  for (size_t i = 0; i < length;) {
    bool lead = sqloIsLeadByte((unsigned char)form[i]);
    lone = lead && i + 1 >= length;
    i += lead && i + 1 < length ? 2 : 1;
  }
  return lone;
}

}  // namespace

bool formHolds(const std::string &directoryForm, const std::string &pathForm) {
  size_t length = comparedLength(directoryForm);
  return sqloBeginsWithNoCase(pathForm.c_str(), directoryForm.c_str(), length) &&
         ((pathForm[length] == '\\' && !endsInLoneLeadByte(directoryForm, length)) ||
          pathForm[length] == '\0');
}

std::string folderKeyOf(const std::string &form) {
  return folded(form.substr(0, comparedLength(form)), nullptr);
}

std::vector<std::string> holderKeysOf(const std::string &form) {
  std::vector<bool> starts;
  std::string key = folded(form, &starts);
  std::vector<std::string> keys;
  for (size_t i = 0; i < key.size(); ++i) {
    if (starts[i] && key[i] == '\\') keys.push_back(key.substr(0, i));
  }
  keys.push_back(key);
  return keys;
}

std::string wideFolderKey(const std::string &foldedWide) {
  return std::string(1, '\0') + foldedWide;
}
