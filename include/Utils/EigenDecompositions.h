#pragma once
/// Eigen's decompositions of dynamic complex matrices that several sources
/// use. Their code is compiled once, in EigenDecompositions.cpp: include this
/// header, not the Eigen modules, wherever one of these types is used, so no
/// other source compiles it again.

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <Eigen/SVD>

extern template class Eigen::JacobiSVD<Eigen::MatrixXcd>;
extern template class Eigen::HouseholderQR<Eigen::MatrixXcd>;
extern template class Eigen::ComplexSchur<Eigen::MatrixXcd>;
extern template class Eigen::ComplexEigenSolver<Eigen::MatrixXcd>;
extern template class Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd>;
