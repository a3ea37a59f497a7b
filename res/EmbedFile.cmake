# Writes the bytes of INPUT into OUTPUT as a C++ array NAME with its size NAME_SIZE:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=g_abIcon -DSIZE_NAME=g_dwIconSize -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
set(bytes "")
foreach(start RANGE 0 ${digits} 32)   # 16 bytes a line
  string(SUBSTRING "${hex}" ${start} 32 line)
  if(line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
    string(STRIP "${line}" line)
    string(APPEND bytes "    ${line}\n")
  endif()
endforeach()
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Made by the build from ${source}.\n"
  "#include \"platform/Types.h\"\n\n"
  "extern const BYTE ${NAME}[] = {\n${bytes}};\n"
  "extern const DWORD ${SIZE_NAME} = sizeof(${NAME});\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
