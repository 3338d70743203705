# Reads clang's dump of what stands in the anonymous namespaces of one unit
# that includes all of a target's sources (-Xclang -ast-dump-filter
# -Xclang "(anonymous namespace)") and prints each name that two files under
# `root` declare there, with its places; prints nothing when there is none.
# All of one unit's anonymous namespaces are one namespace, so such names
# meet whenever the build puts their files in one batch: two functions of
# one name overload, and a call may then take the other file's function
# without a word. Names of types (aliases, typedefs, using-declarations of a
# type) may repeat in one namespace, since types do not overload and two that
# named different types would not compile; so may using-declarations of one
# entity.

# Notes one declaration of name in file; same says what it declares, so
# that repeats which change nothing pass.
function record(name, file, line, kind, same) {
  sub(/^.* /, "", name)
  if (name !~ /^[A-Za-z_][A-Za-z_0-9]*$/ || (name, file) in seen)
    return
  seen[name, file] = 1
  files[name]++
  places[name] = places[name] "\n    " substr(file, length(root) + 1) ":" line " (" kind ")"
  if (!(name in sameAs))
    sameAs[name] = same
  else if (sameAs[name] != same)
    sameAs[name] = "differs"
}

# Sets file and line to where the declaration whose line the dump gives
# starts (a declaration dumped on its own has its file written out in full)
# and says whether that is under root.
function place(text) {
  if (!match(text, /<[^<>:, ]+:[0-9]+:[0-9]+/))
    return 0
  file = substr(text, RSTART + 1, RLENGTH - 1)
  sub(/:[0-9]+$/, "", file)
  line = file
  sub(/^.*:/, "", line)
  sub(/:[0-9]+$/, "", file)
  return index(file, root) == 1
}

# "Dumping <qualified name>:" precedes each declaration the filter matched.
/^Dumping / {
  name = substr($0, 9, length($0) - 9)
  # Only what stands directly in an anonymous namespace counts: not the
  # members of its classes, nor the forms of other templates made for its
  # types. Two anonymous namespaces in different namespaces hide one
  # another's names rather than overload them: the name alone is compared.
  scope = name
  direct = sub(/\(anonymous namespace\)::[^:]*$/, "", scope) && scope !~ /\(anonymous namespace\)/
  sub(/^.*::/, "", name)
  first = 1
  enumerators = 0
  next
}
first {
  first = 0
  kind = $1
  # A using-declaration is read from its shadows, which say what it names.
  if (!direct || kind == "UsingDecl" || kind == "UsingDirectiveDecl" || !place($0))
    next
  same = "file " file
  if (kind ~ /^(TypeAlias|Typedef|TypeAliasTemplate)Decl$/)
    same = "type " scope
  else if (kind == "UsingShadowDecl" && match($0, / [A-Z][A-Za-z]* 0x[0-9a-f]+ '/)) {
    split(substr($0, RSTART + 1, RLENGTH - 1), target, " ")
    if (target[1] ~ /^(TypeAlias|Typedef|CXXRecord|Enum|ClassTemplate|TypeAliasTemplate)$/)
      same = "type " scope
    else
      same = "using " target[2]
  }
  record(name, file, line, kind, same)
  # The enumerators of an enumeration without a scope of its own are names
  # of the namespace as well.
  enumerators = kind == "EnumDecl" && $0 !~ / (class|struct) /
  next
}
enumerators && /^[|`]-EnumConstantDecl / {
  # The name is the last word before the quoted type.
  text = $0
  sub(/ '.*$/, "", text)
  record(text, file, line, "EnumConstantDecl", "file " file)
}
END {
  for (name in files)
    if (files[name] > 1 && (sameAs[name] == "differs" || sameAs[name] ~ /^file /))
      print name ":" places[name]
}
