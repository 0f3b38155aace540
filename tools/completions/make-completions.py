#!/usr/bin/env python3
"""Writes the bash, zsh and fish completions of plym-cli from the program's own command table.

    make-completions.py PLYM_CLI OUTDIR

The commands and their summaries come from `plym-cli --help`, each command's options and words
(`config show`, `profile save`, ...) from `plym-cli COMMAND --help`, so the completions follow the
program as it is built.
"""
import re
import subprocess
import sys

VALUE_DIRS = {"--home", "--output"}  # options whose value is a folder
VALUE_FILES = {"--drive"}            # options whose value is a file (a disc image) or a drive
GLOBAL = {"--home", "--drive"}


def run(argv):
    r = subprocess.run(argv, capture_output=True, text=True, check=False)
    return r.stdout


def commands(cli):
    out = run([cli, "--help"])
    table, seen = [], False
    for line in out.splitlines():
        if line.startswith("Commands:"):
            seen = True
            continue
        m = re.match(r"^  ([a-z][a-z0-9-]*)\s+(.*)$", line) if seen else None
        if m:
            table.append((m.group(1), m.group(2).strip()))
        elif seen and line.strip() == "":
            if table:
                break
    return table


def details(cli, name):
    text = run([cli, name, "--help"])
    # The program's own options (--home, --drive) come before the command, not after it.
    options = sorted((set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", text)) | {"--help"}) - GLOBAL)
    words = []
    for m in re.finditer(r"plym-cli(?: \[[^\]]*\])* " + re.escape(name) + r" ([^\s]+)", text):
        for w in m.group(1).strip("[]()").split("|"):
            if re.fullmatch(r"[a-z][a-z-]*", w) and w not in words:
                words.append(w)
    # Options that take a value: those written with an upper-case placeholder after them.
    valued = sorted(set(re.findall(r"(--[a-z][a-z0-9-]*)[ =](?:[A-Z0-9][A-Z0-9_|.,:\[\]-]*)", text)) - GLOBAL)
    return options, words, valued


def bash(table, info):
    cases = []
    for name, _ in table:
        options, words, valued = info[name]
        cases.append(f'    {name}) opts="{" ".join(options)}"; words="{" ".join(words)}"; '
                     f'valued="{" ".join(valued)}" ;;')
    return f"""# bash completion for plym-cli (generated from its command table)
_plym_cli() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}}
  local i cmd="" cmdpos=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${{COMP_WORDS[i]}} in
      --home|--drive) ((i++)) ;;
      -*) ;;
      *) cmd=${{COMP_WORDS[i]}}; cmdpos=$i; break ;;
    esac
  done
  case $prev in
    {"|".join(sorted(VALUE_DIRS))}) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    {"|".join(sorted(VALUE_FILES))}) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [[ -z $cmd ]]; then
    COMPREPLY=($(compgen -W "{" ".join(n for n, _ in table)} --home --drive --help --version" -- "$cur"))
    return
  fi
  local opts="" words="" valued=""
  case $cmd in
{chr(10).join(cases)}
  esac
  if [[ " $valued " == *" $prev "* ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  elif ((COMP_CWORD == cmdpos + 1)) && [[ -n $words ]]; then
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _plym_cli plym-cli
"""


def zsh(table, info):
    def q(s):  # a description in _describe: only the quotes need care
        return s.replace("'", "'\\''")
    cases = []
    for name, _ in table:
        options, words, valued = info[name]
        specs = " ".join(f"'{o}'" for o in options)
        wordspec = f" '1:word:({' '.join(words)})'" if words else ""
        cases.append(f"    {name}) _arguments -S {specs}{wordspec} '*:file:_files' ;;")
    described = "\n".join(f"    '{n}:{q(s)}'" for n, s in table)
    return f"""#compdef plym-cli
# zsh completion for plym-cli (generated from its command table)
_plym_cli() {{
  local -a cmds
  cmds=(
{described}
  )
  _arguments -C \\
    '--home[keep everything in one folder]:folder:_files -/' \\
    '--drive[drive index or disc image]:drive:_files' \\
    '(- *)--help[show the help]' \\
    '(- *)--version[show the version]' \\
    '1:command:->command' \\
    '*::argument:->argument'
  case $state in
    command) _describe -t commands 'plym-cli command' cmds ;;
    argument)
      case $words[1] in
{chr(10).join(cases)}
      esac ;;
  esac
}}
_plym_cli "$@"
"""


def fish(table, info):
    names = " ".join(n for n, _ in table)
    lines = ["# fish completion for plym-cli (generated from its command table)",
             "complete -c plym-cli -f",
             "complete -c plym-cli -n '__fish_use_subcommand' -l home -r -a '(__fish_complete_directories)' -d 'keep everything in one folder'",
             "complete -c plym-cli -n '__fish_use_subcommand' -l drive -r -F -d 'drive index or disc image'",
             "complete -c plym-cli -n '__fish_use_subcommand' -l help -d 'show the help'",
             "complete -c plym-cli -n '__fish_use_subcommand' -l version -d 'show the version'"]
    for name, summary in table:
        s = summary.replace("'", "\\'")
        lines.append(f"complete -c plym-cli -n 'not __fish_seen_subcommand_from {names}' -a {name} -d '{s}'")
    for name, _ in table:
        options, words, valued = info[name]
        cond = f"__fish_seen_subcommand_from {name}"
        for o in options:
            flag = "-r -F " if o in valued else ""
            lines.append(f"complete -c plym-cli -n '{cond}' -l {o[2:]} {flag}".rstrip())
        if words:
            lines.append(f"complete -c plym-cli -n '{cond}' -a '{' '.join(words)}'")
        lines.append(f"complete -c plym-cli -n '{cond}' -F")
    return "\n".join(lines) + "\n"


def main():
    cli, outdir = sys.argv[1], sys.argv[2]
    table = commands(cli)
    if not table:
        sys.exit("make-completions: no commands in the output of plym-cli --help")
    info = {name: details(cli, name) for name, _ in table}
    with open(f"{outdir}/plym-cli", "w") as f:
        f.write(bash(table, info))
    with open(f"{outdir}/_plym-cli", "w") as f:
        f.write(zsh(table, info))
    with open(f"{outdir}/plym-cli.fish", "w") as f:
        f.write(fish(table, info))


if __name__ == "__main__":
    main()
