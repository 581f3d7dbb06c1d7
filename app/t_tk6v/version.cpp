/*
 * Prints the program version and the outcome of one math library check, converting the library's
 * line and path to UTF-8.
 */
#include "app/t_tk6v/version.h"

#include "app/t_tk6v/about_box.h"
#include "app/t_tk6v/math_library.h"
#include "platform/text/cp1251.h"

int printVersion(std::FILE* out, std::FILE* err) {
    const MathLibraryCheck check = checkProgramMathLibrary();
    std::fprintf(out, "p_tk6v %s\n%s\n", kProgramVersion, tk6v::text::toUtf8(check.line).c_str());
    // An empty path is skipped, so that no blank line is printed.
    if (!check.path.empty())
        std::fprintf(out, "%s\n", tk6v::text::toUtf8(check.path).c_str());
    if (check.checksumDiffers)
        std::fprintf(err, "p_tk6v: Некорректная контрольная сумма файла %s!\n", kMathLibraryFile);
    return 0;
}
