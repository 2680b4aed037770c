/*
 * Explicitly instantiates Eigen's dynamic complex SVD, QR, Schur and eigen solvers in this one
 * translation unit.
 */
#include "Utils/EigenDecompositions.h"

template class Eigen::JacobiSVD<Eigen::MatrixXcd>;
template class Eigen::HouseholderQR<Eigen::MatrixXcd>;
template class Eigen::ComplexSchur<Eigen::MatrixXcd>;
template class Eigen::ComplexEigenSolver<Eigen::MatrixXcd>;
template class Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd>;
