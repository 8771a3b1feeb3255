#include "morva_make/archive_extract.h"

#include <sys/stat.h>

#include "morva_make/archive_check.h"
#include "morva_make/output_file.h"

namespace morva_make {

std::vector<std::string> stub_arguments(const ExtractRequest& request) {
    std::vector<std::string> arguments;
    if (request.quiet) arguments.push_back("-Q");
    std::string switch_word = std::string("-") + (request.rule != 0 ? request.rule : 'X');
    if (!request.password.empty()) switch_word += "G" + request.password;
    arguments.push_back(switch_word);
    // The stub takes an argument for its output folder when it holds '/'
    // or ':' or names a folder: the folder gets its '/', and a pattern
    // that would be taken so is refused rather than become the folder.
    if (!request.directory.empty())
        arguments.push_back(request.directory.back() == '/' ? request.directory : request.directory + "/");
    for (const std::string& pattern : request.patterns) {
        struct stat st;
        if (pattern.find_first_of("/\\:") != std::string::npos)
            throw UsageError("'" + pattern + "': a pattern names members, which have no folders; give " +
                             "the folder to extract into with -d DIR");
        if (stat(pattern.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw UsageError("'" + pattern + "' is a folder here, which the extraction would take for " +
                             "where to put the files; give it with -d " + pattern +
                             ", or match the members with a wildcard (" + pattern + "*)");
        arguments.push_back(pattern);
    }
    return arguments;
}

int extract_archive(const ExtractRequest& request) {
    return walk_archives({request.archive}, stub_arguments(request));
}

}  // namespace morva_make
