#!/usr/bin/env bash
# The message catalog, with gettext's own tools. Every message is app::Tr("English {1}", …) or
# app::TrIn(language, "English", …) in app/; the English is the msgid.
#
#   tools/po/catalog.sh update        po/qelvo.pot from the code, new messages into po/zh_CN.po
#                                     (empty), changed ones marked fuzzy: translate those
#   tools/po/catalog.sh check [DIR]   fails when a message in the code has no translation in
#                                     po/zh_CN.po (missing, empty or fuzzy) or the .po is
#                                     invalid (msgfmt --check); DIR holds its scratch files
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
cd "$root"

# The template from the sources as they are: only Tr and TrIn count, not gettext's defaults.
template() {
    local sources
    sources=$(find app -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
    # shellcheck disable=SC2086
    xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=TrIn:2 \
        --add-comments=TRANSLATORS: --add-location=file --no-wrap --sort-output \
        --force-po --package-name=qelvo --msgid-bugs-address=dev@qelvo.invalid \
        --output="$1" $sources
    # A date that changes with every run would make every merge of two branches conflict.
    sed -i '/^"POT-Creation-Date:/d' "$1"
}

case "${1:-}" in
    update)
        template po/qelvo.pot
        msgmerge --quiet --update --backup=none --no-wrap --add-location=file --sort-output \
            po/zh_CN.po po/qelvo.pot
        sed -i '/^"POT-Creation-Date:/d' po/zh_CN.po
        # --no-wrap keeps every msgid on its one line; the header's is "".
        untranslated=$(msgattrib --untranslated --no-wrap po/zh_CN.po | grep -c '^msgid ".' || true)
        fuzzy=$(msgattrib --only-fuzzy --no-wrap po/zh_CN.po | grep -c '^msgid ".' || true)
        echo "po/zh_CN.po: $untranslated untranslated, $fuzzy fuzzy (translate them and delete" \
            "each '#, fuzzy' line)"
        ;;
    check)
        scratch=${2:-$(mktemp -d)}
        mkdir -p "$scratch"
        template "$scratch/qelvo.pot"
        msgfmt --check --output-file=/dev/null po/zh_CN.po
        # msgcmp counts neither empty nor fuzzy entries as translated.
        if ! msgcmp po/zh_CN.po "$scratch/qelvo.pot" 2>"$scratch/msgcmp.txt"; then
            # Each problem with the message it is about (--no-wrap: a msgid is one line).
            sed -e "s|^$root/||" -e '/warning: this message is not used/d' "$scratch/msgcmp.txt" | while IFS= read -r problem; do
                file=${problem%%:*}
                rest=${problem#*:}
                line=${rest%%:*}
                if [ -f "$file" ] && [[ "$line" =~ ^[0-9]+$ ]]; then
                    # A message of the code is named by its source file, not the scratch .pot.
                    awk -v n="$line" -v problem="$problem" -v pot="$scratch/qelvo.pot" -v file="$file" '
                        NR <= n && /^#: /{where = substr($0, 4)}
                        NR <= n && /^msgid /{m = $0}
                        NR == n{
                            if (file == pot) sub(/^[^:]*:[0-9]+:/, where ":", problem)
                            print problem ": " m; exit
                        }' "$file"
                else
                    echo "$problem"
                fi
            done >&2
            echo "Messages in the code above have no Chinese translation in po/zh_CN.po" \
                "(missing, empty or fuzzy). Run tools/po/catalog.sh update, translate the" \
                "empty and fuzzy entries in po/zh_CN.po (delete each '#, fuzzy' line), build" \
                "and test again." >&2
            exit 1
        fi
        ;;
    *)
        sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
