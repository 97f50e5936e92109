#pragma once

#include <string>
#include <vector>

// The one status line that ends an import. Built from fixed Chinese pieces
// and the counts, never through the interface-text lookup, so it reads the
// same in both interface languages.
namespace importsummary {

// imported: new sources; sourceCount: the list's length after the merge;
// pendingSuffix: a caller's text that takes the place of the first clause;
// skipped: non-movie files given directly; rejected: the codec display name
// of every file whose video cannot be copied losslessly (repeats included).
// undecodable: movies left out because their names are not UTF-8.
std::string summary(int imported, int sourceCount, const std::string& pendingSuffix, int skipped,
                    const std::vector<std::string>& rejected, int undecodable = 0);

// When the expansion found nothing to probe and some given files were not
// movies. (With none skipped the text is the looked-up "没有可导入的文件".)
std::string nothingRecognised(int skipped);

} // namespace importsummary
