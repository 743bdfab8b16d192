"""pip install . : the module glimmerline, built by CMake (see tools/pip)."""
import pathlib
import re
import shutil
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "tools" / "pip"))
import glimmerline_build  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parent
# setuptools' own files stay out of the source and of the CMake build folder.
WORK = SOURCE / "build-pip"
WORK.mkdir(exist_ok=True)


def version():
    cmake = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Glimmerline VERSION ([\d.]+)", cmake).group(1)


class CMakeBuild(build_ext):
    """Builds the one extension with the project's own CMake build."""

    def build_extension(self, extension):
        built = glimmerline_build.cmake_build(pathlib.Path(self.build_temp) / "cmake")
        module = next(built.glob("glimmerline*.so"))
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(SOURCE / "python" / "glimmerline.pyi", target.parent / "glimmerline.pyi")


setup(
    name="glimmerline",
    version=version(),
    description="Simulate, fit and analyse optical emission spectra of plasmas",
    long_description=(SOURCE / "docs" / "python.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    license="BSD-3-Clause",
    python_requires=">=3.11",
    install_requires=["numpy"],
    extras_require={"plot": ["matplotlib"], "table": ["pandas"]},
    ext_modules=[Extension("glimmerline", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    options={"build": {"build_base": str(WORK)}, "egg_info": {"egg_base": str(WORK)}},
)
