# Run by the build (BillOfMaterials.cmake): writes OUTPUT, the bill of
# materials of the static zeroes, a CycloneDX 1.6 document. It reads INPUTS
# (what configure knew: the version, the preset, the runtime's parts and the
# tools), PACKAGES (the Debian package of each of the runtime's archives, as
# built-using.cmake wrote it), SOURCE_ARCHIVE (whose checksum it names) and
# /etc/os-release (the Debian release that links). The same inputs give the
# same bytes: no clock and no random number goes into it.
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/Files.cmake")
include("${INPUTS}")

# The members of a JSON object, KEY VALUE ... (each value JSON already), as
# `"key": value` lines in VAR, INDENT spaces in front of each.
function(json_members var indent)
  string(REPEAT " " ${indent} pad)
  set(lines "")
  while(ARGN)
    list(POP_FRONT ARGN key value)
    list(APPEND lines "${pad}\"${key}\": ${value}")
  endwhile()
  list(JOIN lines ",\n" lines)
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

# A property list: NAME VALUE ... as CycloneDX's [{"name": ..., "value": ...}].
function(json_properties out indent)
  string(REPEAT " " ${indent} pad)
  set(items "")
  while(ARGN)
    list(POP_FRONT ARGN name value)
    if(NOT value STREQUAL "")
      zeroes_json(value "${value}")
      list(APPEND items "${pad}  {\"name\": \"zeroes:${name}\", \"value\": ${value}}")
    endif()
  endwhile()
  list(JOIN items ",\n" items)
  set(${out} "[\n${items}\n${pad}]" PARENT_SCOPE)
endfunction()

# The Debian release: VERSION_ID is missing in unstable.
set(release unstable)
set(codename "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release os_release)
  foreach(line IN LISTS os_release)
    if(line MATCHES "^VERSION_ID=\"?([^\"]*)\"?$")
      set(release "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^VERSION_CODENAME=\"?([^\"]*)\"?$")
      set(codename "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# A package URL of a Debian package (its name without the architecture).
function(debian_purl out package version arch)
  string(REGEX REPLACE ":.*" "" name "${package}")
  string(REPLACE "%" "%25" version "${version}")
  string(REPLACE "+" "%2B" version "${version}")
  string(REPLACE ":" "%3A" version "${version}")
  set(purl "pkg:deb/debian/${name}@${version}?arch=${arch}")
  if(codename)
    string(APPEND purl "&distro=${codename}")
  endif()
  zeroes_json(purl "${purl}")
  set(${out} "${purl}" PARENT_SCOPE)
endfunction()

# The Debian facts of one component or tool, in the object's members.
macro(debian_members prefix)
  if(${prefix}_PACKAGE)
    debian_purl(purl "${${prefix}_PACKAGE}" "${${prefix}_VERSION}" "${${prefix}_ARCH}")
    list(APPEND members purl "${purl}")
    list(APPEND properties debian-package "${${prefix}_PACKAGE}"
                           debian-package-version "${${prefix}_VERSION}"
                           debian-source "${${prefix}_SOURCE}"
                           debian-source-version "${${prefix}_SOURCE_VERSION}")
  endif()
endmacro()

file(STRINGS "${PACKAGES}" package_lines)
set(components "")
set(refs "")
foreach(component IN LISTS COMPONENTS)
  # The component's package is that of its first archive found in one.
  foreach(field PACKAGE VERSION ARCH SOURCE SOURCE_VERSION)
    set(owner_${field} "")
  endforeach()
  foreach(archive IN LISTS ARCHIVES_${component})
    foreach(line IN LISTS package_lines)
      string(REPLACE "|" ";" fields "${line}")
      list(GET fields 0 path)
      if(path STREQUAL archive AND NOT owner_PACKAGE)
        list(SUBLIST fields 1 -1 fields)
        foreach(field IN ITEMS PACKAGE VERSION ARCH SOURCE SOURCE_VERSION)
          list(POP_FRONT fields owner_${field})
        endforeach()
      endif()
    endforeach()
  endforeach()
  zeroes_json(name "${component}")
  zeroes_json(description "${DESCRIPTION_${component}}")
  zeroes_json(spdx "${SPDX_${component}}")
  set(members type "\"library\"" bom-ref "${name}" name "${name}")
  if(owner_VERSION)
    zeroes_json(version "${owner_VERSION}")
    list(APPEND members version "${version}")
  endif()
  list(APPEND members description "${description}" scope "\"required\""
                      licenses "[{\"expression\": ${spdx}}]")
  set(properties linking static)
  debian_members(owner)
  foreach(archive IN LISTS ARCHIVES_${component})
    list(APPEND properties archive "${archive}")
  endforeach()
  json_properties(properties 6 ${properties})
  list(APPEND members properties "${properties}")
  json_members(object 6 ${members})
  list(APPEND components "    {\n${object}\n    }")
  list(APPEND refs "${name}")
endforeach()
if(SYSTEM STREQUAL "Windows")
  # The C runtime the MinGW-w64 runtime calls is Windows' own.
  json_properties(properties 6 linking dynamic)
  json_members(object 6 type "\"library\"" bom-ref "\"msvcrt.dll\"" name "\"msvcrt.dll\""
    description "\"Windows' C runtime, which the MinGW-w64 runtime calls: part of Windows, not of the package\""
    scope "\"required\"" properties "${properties}")
  list(APPEND components "    {\n${object}\n    }")
  list(APPEND refs "\"msvcrt.dll\"")
endif()

set(tools "")
foreach(tool IN LISTS TOOLS)
  list(GET TOOL_${tool} 0 role)
  list(GET TOOL_${tool} 1 name)
  list(GET TOOL_${tool} 2 version)
  list(GET TOOL_${tool} 3 path)
  zeroes_debian_package("${path}" owner)
  zeroes_json(name "${name}")
  zeroes_json(version "${version}")
  set(members type "\"application\"" name "${name}" version "${version}")
  set(properties role "${role}")
  debian_members(owner)
  json_properties(properties 10 ${properties})
  list(APPEND members properties "${properties}")
  json_members(object 10 ${members})
  list(APPEND tools "        {\n${object}\n        }")
endforeach()

file(SHA256 "${SOURCE_ARCHIVE}" source_sha256)
get_filename_component(source_name "${SOURCE_ARCHIVE}" NAME)
zeroes_json(source_name "${source_name}")
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
zeroes_json(description "${DESCRIPTION}")
json_properties(zeroes_properties 6 architecture "${ARCHITECTURE}" preset "${PRESET}")
json_members(zeroes 6 type "\"application\"" bom-ref "\"zeroes\"" name "\"zeroes\""
  version "\"${VERSION}\"" description "${description}"
  licenses "[{\"license\": {\"id\": \"MIT\"}}]"
  externalReferences "[{\"type\": \"source-distribution\", \"url\": ${source_name}, \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${source_sha256}\"}]}]"
  properties "${zeroes_properties}")
json_properties(metadata_properties 4 debian-release "${release}" debian-codename "${codename}")
list(JOIN tools ",\n" tools)
list(JOIN components ",\n" components)
list(JOIN refs ", " all_refs)
set(depends "    {\"ref\": \"zeroes\", \"dependsOn\": [${all_refs}]}")
foreach(ref IN LISTS refs)
  list(APPEND depends "    {\"ref\": ${ref}, \"dependsOn\": []}")
endforeach()
list(JOIN depends ",\n" depends)

set(body "\
  \"metadata\": {
    \"timestamp\": \"${timestamp}\",
    \"lifecycles\": [{\"phase\": \"build\"}],
    \"tools\": {
      \"components\": [
${tools}
      ]
    },
    \"component\": {
${zeroes}
    },
    \"properties\": ${metadata_properties}
  },
  \"components\": [
${components}
  ],
  \"dependencies\": [
${depends}
  ]")
# The serial number is a name-based UUID (version 5's layout) of the rest, so
# that the same build gives the same document, and another build another one.
string(SHA1 hash "${body}")
string(SUBSTRING "${hash}" 0 8 a)
string(SUBSTRING "${hash}" 8 4 b)
string(SUBSTRING "${hash}" 13 3 c)
string(SUBSTRING "${hash}" 17 3 d)
string(SUBSTRING "${hash}" 20 12 e)
set(bom "{
  \"bomFormat\": \"CycloneDX\",
  \"specVersion\": \"1.6\",
  \"serialNumber\": \"urn:uuid:${a}-${b}-5${c}-a${d}-${e}\",
  \"version\": 1,
${body}
}
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL bom)
  file(WRITE "${OUTPUT}" "${bom}")
endif()
