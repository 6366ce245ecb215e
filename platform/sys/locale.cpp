// The user's locale id, from the POSIX locale variables.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/sys/sys.h"

namespace sys {
namespace {

struct LocaleId {
    const char* name;  // language_TERRITORY
    uint32_t lcid;
};

// The first entry of a language is the one a bare language name ("de") stands for.
constexpr LocaleId kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_ZA", 7177}, {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"it_IT", 1040},
    {"it_CH", 2064}, {"es_ES", 3082}, {"es_MX", 2058}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"nl_NL", 1043}, {"nl_BE", 2067}, {"sv_SE", 1053}, {"da_DK", 1030}, {"nb_NO", 1044},
    {"nn_NO", 2068}, {"fi_FI", 1035}, {"is_IS", 1039}, {"pl_PL", 1045}, {"cs_CZ", 1029},
    {"sk_SK", 1051}, {"sl_SI", 1060}, {"hr_HR", 1050}, {"hu_HU", 1038}, {"ro_RO", 1048},
    {"bg_BG", 1026}, {"el_GR", 1032}, {"tr_TR", 1055}, {"ru_RU", 1049}, {"uk_UA", 1058},
    {"et_EE", 1061}, {"lv_LV", 1062}, {"lt_LT", 1063}, {"he_IL", 1037}, {"ar_SA", 1025},
    {"th_TH", 1054}, {"vi_VN", 1066}, {"id_ID", 1057}, {"hi_IN", 1081}, {"ja_JP", 1041},
    {"ko_KR", 1042}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100},
};

// The locale the process runs in, by the precedence POSIX gives the variables.
std::string_view LocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* env = std::getenv(name);
        if (env && env[0])
            return env;
    }
    return {};
}

}  // namespace

uint32_t UserDefaultLCID() {
    std::string_view name = LocaleName();
    // "ll_CC.codeset@modifier": only language and territory count.
    name = name.substr(0, name.find_first_of(".@"));
    const std::string_view language = name.substr(0, name.find('_'));
    for (const LocaleId& l : kLocales)
        if (name == l.name)
            return l.lcid;
    for (const LocaleId& l : kLocales)
        if (std::string_view(l.name).substr(0, 2) == language && language.size() == 2)
            return l.lcid;
    return 1033;  // C, POSIX and anything unknown
}

std::string AbbreviatedMonthName(int month) {
    static const char* const kC[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return "";
    std::string name;
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* env = std::getenv(var);
        if (env && env[0]) {
            name = env;
            break;
        }
    }
    // The names come in the locale's own code set: ask for UTF-8 of the same language.
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (!base.empty() && base != "C" && base != "POSIX") {
        if (locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, (base + ".UTF-8").c_str(),
                                     static_cast<locale_t>(0))) {
            std::string text = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + month - 1), loc);
            freelocale(loc);
            if (!text.empty())
                return text;
        }
    }
    return kC[month - 1];
}

}  // namespace sys
